#!/usr/bin/env python3
"""Independent reader of delimited text: prints each record's fields joined by US (0x1f), one record per line.

Usage: csv_fields.py FILE SEPARATOR
Uses Python's csv module (double quote as quote character, doubled quotes inside quoted fields).
"""
import csv
import sys

with open(sys.argv[1], newline='', encoding='utf-8') as f:
    for row in csv.reader(f, delimiter=sys.argv[2], quotechar='"', doublequote=True, strict=True):
        sys.stdout.write('\x1f'.join(row) + '\n')
