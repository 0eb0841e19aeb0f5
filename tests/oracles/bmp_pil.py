"""BMP oracle on Python's PIL.

  write DIR   writes the test picture (13 x 7 over 16 colours) as pil1.bmp (1 bit, black and white),
              pil8.bmp (8-bit palette), pil24.bmp and pil32.bmp (RGBA) into DIR
  read FILE   decodes a BMP and prints "W H" and the pixels as RRGGBB hex, rows top-down
"""
import sys

from PIL import Image

PALETTE = [0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
           0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF]
W, H = 13, 7


def index(x, y):
    return (x * 3 + y * 5) % 16


def rgb(v):
    return ((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF)


def write(folder):
    mono = Image.new("1", (W, H))
    mono.putdata([255 if index(x, y) % 2 else 0 for y in range(H) for x in range(W)])
    mono.save(f"{folder}/pil1.bmp")
    pal = Image.new("P", (W, H))
    flat = []
    for v in PALETTE:
        flat.extend(rgb(v))
    pal.putpalette(flat + [0] * (768 - len(flat)))
    pal.putdata([index(x, y) for y in range(H) for x in range(W)])
    pal.save(f"{folder}/pil8.bmp")
    full = Image.new("RGB", (W, H))
    full.putdata([rgb(PALETTE[index(x, y)]) for y in range(H) for x in range(W)])
    full.save(f"{folder}/pil24.bmp")
    full.convert("RGBA").save(f"{folder}/pil32.bmp")


def read(path):
    im = Image.open(path)
    im.load()
    im = im.convert("RGB")
    print(im.width, im.height)
    print("".join("%02X%02X%02X" % im.getpixel((x, y)) for y in range(im.height) for x in range(im.width)))


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2])
    elif sys.argv[1] == "read":
        read(sys.argv[2])
    else:
        sys.exit("usage: bmp_pil.py write DIR | read FILE")
