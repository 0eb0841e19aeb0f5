#!/usr/bin/python3
"""Reads an exported HTML page with Python's own HTML parser and rebuilds its main table the way a browser lays
it out: every cell takes the first free slot of its row and covers its column and row spans. Prints, one record a
line, fields separated by tabs:
  META <content of the META tag>        TITLE <title text>
  CSS <class> <property> <value>        one per declaration of the style sheet
  ROW <row> <slots covered> <holes>     holes = free slots left of the row's last covered slot
  CELL <row> <col> <colspan> <rowspan> <class> <nested rows or -1> <text>
  NEST <row> <col> <index> <class> <text>    the cells of a nested table, in order
  IMG <src>  and  P <number of <p> tags>
Texts are unescaped, no-break spaces become blanks, and blanks at both ends are dropped."""
import re
import sys
from html.parser import HTMLParser


class Page(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.depth = 0          # open TABLE tags
        self.rows = []          # main rows: lists of cells
        self.cell = None        # the main cell being read
        self.nested = None      # the nested table of the current main cell
        self.nested_cell = None
        self.text_sink = None
        self.css = ""
        self.in_style = False
        self.in_title = False
        self.title = ""
        self.meta = ""
        self.imgs = []
        self.paragraphs = 0

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "table":
            self.depth += 1
            if self.depth == 2:
                self.nested = {"rows": 0, "cells": []}
        elif tag == "tr":
            if self.depth == 1:
                self.rows.append([])
            elif self.depth == 2:
                self.nested["rows"] += 1
        elif tag == "td":
            cell = {"colspan": int(a.get("colspan", "1")), "rowspan": int(a.get("rowspan", "1")),
                    "class": a.get("class", "-"), "text": "", "nested": None}
            if self.depth == 1:
                self.cell = cell
                self.rows[-1].append(cell)
            else:
                self.nested_cell = cell
                self.nested["cells"].append(cell)
            self.text_sink = cell
        elif tag == "style":
            self.in_style = True
        elif tag == "title":
            self.in_title = True
        elif tag == "meta":
            self.meta = a.get("content", "")
        elif tag == "img":
            self.imgs.append(a.get("src", ""))
        elif tag == "p" and self.depth == 0:
            self.paragraphs += 1

    def handle_endtag(self, tag):
        if tag == "table":
            if self.depth == 2:
                self.cell["nested"] = self.nested
                self.text_sink = self.cell
            self.depth -= 1
        elif tag == "td":
            self.text_sink = self.cell if self.depth == 2 else None
        elif tag == "style":
            self.in_style = False
        elif tag == "title":
            self.in_title = False

    def handle_data(self, data):
        if self.in_style:
            self.css += data
        elif self.in_title:
            self.title += data
        elif self.text_sink is not None:
            self.text_sink["text"] += data

    def handle_comment(self, data):
        if self.in_style:
            self.css += data


def clean(text):
    return text.replace("\xa0", " ").strip().replace("\t", "\\t").replace("\n", "\\n")


def main():
    page = Page()
    page.feed(sys.stdin.buffer.read().decode("utf-8"))
    page.close()
    out = ["META\t" + page.meta, "TITLE\t" + page.title]
    for cls, body in re.findall(r"\.(vxqs\d+)\s*\{([^}]*)\}", page.css):
        prop, _, value = body.partition(":")
        out.append("CSS\t%s\t%s\t%s" % (cls, prop.strip(), value.strip().rstrip(";").strip()))
    taken = {}
    for r, cells in enumerate(page.rows):
        c = 0
        for cell in cells:
            while (r, c) in taken:
                c += 1
            for dr in range(cell["rowspan"]):
                for dc in range(cell["colspan"]):
                    taken[(r + dr, c + dc)] = True
            nested = cell["nested"]
            out.append("CELL\t%d\t%d\t%d\t%d\t%s\t%d\t%s" % (r, c, cell["colspan"], cell["rowspan"], cell["class"],
                                                         nested["rows"] if nested else -1, clean(cell["text"])))
            if nested:
                for k, n in enumerate(nested["cells"]):
                    out.append("NEST\t%d\t%d\t%d\t%s\t%s" % (r, c, k, n["class"], clean(n["text"])))
            c += cell["colspan"]
    for r in range(len(page.rows)):
        cols = sorted(c for (rr, c) in taken if rr == r)
        holes = (cols[-1] + 1 - len(cols)) if cols else 0
        out.append("ROW\t%d\t%d\t%d" % (r, len(cols), holes))
    for src in page.imgs:
        out.append("IMG\t" + src)
    out.append("P\t%d" % page.paragraphs)
    sys.stdout.write("\n".join(out) + "\n")


main()
