#!/usr/bin/python3
"""Reads HTML that LibreOffice made from RTF, with a real HTML parser (html5lib), and prints what each paragraph
shows: one line "P <alignment> li=<in> fi=<in> ri=<in>", one line "T <text>" (white space collapsed as a browser
does), then one line "S <bold><italic><underline><strike> <colour> <points> <face> x<count>" per run of
non-blank characters with the same look. The rich-edit tests print their own documents the same way."""
import re
import sys

import html5lib

NS = "{http://www.w3.org/1999/xhtml}"


def css(style):
    out = {}
    for part in (style or "").split(";"):
        if ":" in part:
            k, v = part.split(":", 1)
            out[k.strip().lower()] = v.strip().lower()
    return out


def inches(value):
    m = re.match(r"(-?[0-9.]+)(in|cm|pt)?", value or "")
    if not m:
        return 0.0
    v = float(m.group(1))
    unit = m.group(2) or "in"
    return v / 2.54 if unit == "cm" else v / 72 if unit == "pt" else v


def apply(el, look):
    tag = el.tag.replace(NS, "")
    look = dict(look)
    if tag in ("b", "strong"):
        look["b"] = 1
    if tag in ("i", "em"):
        look["i"] = 1
    if tag == "u":
        look["u"] = 1
    if tag in ("strike", "s", "del"):
        look["s"] = 1
    if tag == "font":
        if el.get("color"):
            look["color"] = el.get("color").lower()
        if el.get("face"):
            look["face"] = el.get("face").split(",")[0].strip()
    st = css(el.get("style"))
    if "font-weight" in st:
        look["b"] = 0 if st["font-weight"] in ("normal", "400") else 1
    if "font-style" in st:
        look["i"] = 0 if st["font-style"] == "normal" else 1
    # Decorations propagate to descendants in CSS: an inner "none" does not take an outer line away.
    d = st.get("text-decoration", "")
    if "underline" in d:
        look["u"] = 1
    if "line-through" in d:
        look["s"] = 1
    if "color" in st:
        look["color"] = st["color"]
    if "font-size" in st and st["font-size"].endswith("pt"):
        look["pt"] = st["font-size"][:-2]
    return look


def walk(el, look, chars):
    look = apply(el, look)
    if el.text:
        chars.extend((c, look) for c in el.text)
    for child in el:
        walk(child, look, chars)
        if child.tail:
            chars.extend((c, look) for c in child.tail)


def key(look):
    flags = "".join(str(look.get(k, 0)) for k in "bius")
    return "%s %s %s %s" % (flags, look.get("color", "#000000"), look.get("pt", "?"), look.get("face", "?"))


def paragraph(p):
    align = p.get("align", "left").lower()
    st = css(p.get("style"))
    if "text-align" in st:
        align = st["text-align"]
    print("P %s li=%.2f fi=%.2f ri=%.2f" % (align, inches(st.get("margin-left")), inches(st.get("text-indent")),
                                          inches(st.get("margin-right"))))
    chars = []
    walk(p, {}, chars)
    text = re.sub(r"\s+", " ", "".join(c for c, _ in chars).replace("\xa0", "\x01")).strip().replace("\x01", "\xa0")
    print("T " + text)
    runs = []
    for c, look in chars:
        if c.isspace():
            continue
        k = key(look)
        if runs and runs[-1][0] == k:
            runs[-1][1] += 1
        else:
            runs.append([k, 1])
    for k, n in runs:
        print("S %s x%d" % (k, n))


def main():
    for path in sys.argv[1:]:
        with open(path, "rb") as f:
            doc = html5lib.parse(f.read(), namespaceHTMLElements=True)
        body = doc.find(NS + "body")
        for p in body.iter(NS + "p"):
            paragraph(p)


if __name__ == "__main__":
    sys.stdout.reconfigure(encoding="utf-8")
    main()
