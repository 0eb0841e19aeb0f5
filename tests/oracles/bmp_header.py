"""Reads a BMP file from standard input with struct alone and prints "W H BITS COMPRESSION PALETTE", where
PALETTE is "vga" when the 16 palette entries are the standard 16-colour palette, else "other"."""
import struct
import sys

VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
       (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
       (0, 255, 255), (255, 255, 255)]

data = sys.stdin.buffer.read()
if data[:2] != b"BM" or struct.unpack("<I", data[2:6])[0] != len(data):
    sys.exit("not a BMP file of its stated size")
offset = struct.unpack("<I", data[10:14])[0]
size, w, h, planes, bits, comp = struct.unpack("<IiiHHI", data[14:34])
colours = struct.unpack("<I", data[46:50])[0] or (1 << bits)
pal = [(data[54 + 4 * i + 2], data[54 + 4 * i + 1], data[54 + 4 * i]) for i in range(min(colours, 16))]
stride = ((w * bits + 31) // 32) * 4
if offset + stride * abs(h) > len(data):
    sys.exit("pixels run past the end")
print(w, h, bits, comp, "vga" if pal == VGA else "other")
