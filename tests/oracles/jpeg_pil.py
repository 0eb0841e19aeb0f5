#!/usr/bin/env python3
"""Independent reader of our JPEG files: prints what PIL sees.

Usage: jpeg_pil.py FILE
Output: line 1 "W H MODE PROGRESSIVE QUALITY_TABLES_0_FIRST"; then one line per pixel row, the pixels as RRGGBB
(grey images print each grey value three times).
"""
import sys

from PIL import Image

img = Image.open(sys.argv[1])
img.load()
progressive = 1 if img.info.get("progressive") or img.info.get("progression") else 0
tables = getattr(img, "quantization", {}) or {}
first = tables[0][0] if 0 in tables else -1
print(img.width, img.height, img.mode, progressive, first)
rgb = img.convert("RGB")
px = rgb.load()
for y in range(img.height):
    print("".join("%02X%02X%02X" % px[x, y] for x in range(img.width)))
