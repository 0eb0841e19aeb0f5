#!/usr/bin/env python3
"""Independent reader and writer of cube files, for cross-checking the engine's own.

  micro_cube.py dump FILE [--strict]   decode FILE and print its content as text (see dump()); --strict also
                                       checks that the file is exactly what this system's writer produces
  micro_cube.py write FILE             write a small cube file in forms this system's writer never uses
                                       (header comments, oversized headers, gzip OS byte 255, surplus bytes
                                       after a gzip member) and print its content in the dump form
  micro_cube.py seed DIR               write seed files for the reader's fuzz target into DIR

Written from the byte layout alone (struct, zlib, gzip); it shares no code with the engine.
"""
import gzip
import io
import struct
import sys
import zlib

STORAGE_SIG = b"YM\r\n"
CUBE_SIG = b"MY\r\n"
FIXED = {1: 1, 5: 1, 6: 2, 7: 4, 8: 8, 9: 1, 10: 2, 11: 4, 12: 8, 13: 4, 14: 8, 17: 8, 18: 8, 19: 8}


class Bad(Exception):
    pass


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise Bad("unexpected end of file at %d" % self.at)
        out = self.data[self.at:self.at + n]
        self.at += n
        return out

    def header(self, minimum):
        size = struct.unpack("<I", self.take(4))[0]
        if size < minimum:
            raise Bad("header size %d below %d" % (size, minimum))
        return size, struct.pack("<I", size) + self.take(size - 4)


def split_members(type_code, array_dim, count, block):
    """The members of a member block, each as the bytes that hold its value or text."""
    members = []
    at = 0
    if type_code in FIXED:
        w = FIXED[type_code]
        if len(block) != w * count:
            raise Bad("fixed-width block of %d bytes for %d members" % (len(block), count))
        return [block[i * w:(i + 1) * w] for i in range(count)]
    for _ in range(count):
        if type_code == 3:
            end = block.index(b"\0", at)
            members.append(block[at:end])
            at = end + 1
        elif type_code == 2:
            window = block[at:at + array_dim]
            nul = window.find(b"\0")
            if nul < 0:
                members.append(window)
                at += array_dim
            else:
                members.append(window[:nul])
                at += nul + 1
        else:
            raise Bad("unknown storage type %d" % type_code)
    if at != len(block):
        raise Bad("member block has %d surplus bytes" % (len(block) - at))
    return members


def gunzip_exact(blob, strict):
    """Content of one gzip member; in strict mode also the header this system's writer makes."""
    if strict:
        if blob[:4] != b"\x1f\x8b\x08\x00" or blob[4:8] != b"\0\0\0\0":
            raise Bad("gzip header is not flag-free with time 0: %s" % blob[:10].hex())
    d = zlib.decompressobj(wbits=31)
    out = d.decompress(blob)
    if not d.eof:
        raise Bad("gzip member is incomplete")
    if strict and d.unused_data:
        raise Bad("bytes after the gzip member")
    return out


def read_cube(data, strict):
    r = Reader(data)
    if r.take(4) != STORAGE_SIG:
        raise Bad("storage signature")
    size, meta = r.header(16)
    attr_length = struct.unpack_from("<I", meta, 4)[0]
    attributes = r.take(attr_length)
    if strict and (size != 16 or meta[8:16] != bytes(8)):
        raise Bad("meta header not as written")
    if r.take(4) != CUBE_SIG:
        raise Bad("cube signature")
    size, cube = r.header(36)
    flags, ver, recs, ndims, nfacts, nbraids = struct.unpack_from("<IIIBBB", cube, 4)
    if strict and (size != 36 or flags != 0 or ver != 1000 or cube[19:36] != bytes(17)):
        raise Bad("cube header not as written")
    dims = []
    for _ in range(ndims):
        size, h = r.header(100)
        flags, name, type_code, array_dim, values, index = struct.unpack_from("<I64sB3xIII", h, 4)
        if strict and (size != 100 or flags != 0 or h[73:76] != bytes(3) or h[88:100] != bytes(12) or name[63] != 0):
            raise Bad("dimension header not as written")
        dims.append({"name": name.split(b"\0")[0], "type": type_code, "array_dim": array_dim, "values": values,
                     "index": index})
    facts = []
    for _ in range(nfacts):
        size, h = r.header(100)
        flags, name, type_code, array_dim, values, index = struct.unpack_from("<I64sB3xIII", h, 4)
        if type_code != 14 or values != 0:
            raise Bad("fact header")
        if strict and (size != 100 or array_dim != 0 or index != 0 or h[88:100] != bytes(12)):
            raise Bad("fact header not as written")
        facts.append({"name": name.split(b"\0")[0]})
    for d in dims:
        size, h = r.header(32)
        compressed, uncompressed = struct.unpack_from("<II", h, 8)
        if strict and (size != 32 or h[4:8] != bytes(4) or h[16:32] != bytes(16)):
            raise Bad("values header not as written")
        block = zlib.decompress(r.take(compressed))
        if len(block) != uncompressed:
            raise Bad("member block length")
        d["members"] = split_members(d["type"], d["array_dim"], d["values"], block)
    if sorted(d["index"] for d in dims) != list(range(ndims)):
        raise Bad("index fields are not a permutation")
    braids = []
    for _ in range(nbraids):
        compressed, length = struct.unpack("<II", r.take(8))
        keys = gunzip_exact(r.take(compressed), strict)
        if len(keys) < 4 * recs:
            raise Bad("braid too short")
        braids.append((length, struct.unpack("<%dI" % recs, keys[:4 * recs])))
    if sum(b[0] for b in braids) != ndims:
        raise Bad("braid lengths do not add up")
    for f in facts:
        planes = []
        for p in range(8):
            compressed, reserved = struct.unpack("<II", r.take(8))
            if strict and reserved != 0:
                raise Bad("plane header reserved field")
            planes.append(gunzip_exact(r.take(compressed), strict)[:recs])
        f["bits"] = [bytes(planes[p][j] for p in range(8)) for j in range(recs)]
    if strict and r.at != len(data):
        raise Bad("bytes after the last plane")
    # Unpack the keys: each braid is a mixed-radix number, lowest digit first.
    place = 0
    for length, keys in braids:
        lower = 1
        for d in dims[place:place + length]:
            upper = lower * d["values"]
            if upper > 0xFFFFFFFF:
                raise Bad("braid product exceeds 32 bits")
            d["keys"] = [(k % upper) // lower for k in keys]
            lower = upper
        place += length
    if strict:
        counts = [d["values"] for d in dims]
        if counts != sorted(counts, reverse=True):
            raise Bad("storage order is not by member count")
        place = 0
        for i, (length, _) in enumerate(braids):
            product = 1
            for d in dims[place:place + length]:
                product *= d["values"]
            nxt = dims[place + length]["values"] if place + length < ndims else None
            if nxt is not None and product * nxt <= 0xFFFFFFFF:
                raise Bad("braid %d could have taken the next dimension" % i)
            place += length
    return recs, attributes, dims, facts


def dump(recs, attributes, dims, facts):
    lines = ["recs %d" % recs, "attributes %s" % attributes.hex()]
    for d in sorted(dims, key=lambda d: d["index"]):
        lines.append("dim %d %s type %d width %d members %d" % (d["index"], d["name"].decode("latin-1"), d["type"],
                                                                d["array_dim"], d["values"]))
        lines.append("  values " + " ".join(m.hex() for m in d["members"]))
        lines.append("  keys " + " ".join(str(k) for k in d["keys"]))
    for f in facts:
        lines.append("fact %s" % f["name"].decode("latin-1"))
        lines.append("  bits " + " ".join(b.hex() for b in f["bits"]))
    return "\n".join(lines) + "\n"


# ----------------------------------------------------------------------------------------------------------------
# Writer of unusual but valid files

def dim_header(name, type_code, array_dim, values, index, comment=b""):
    size = 100 + max(0, len(comment) - 3)
    body = struct.pack("<II64sB3xIII8x", size, 0, name, type_code, array_dim, values, index)
    tail = comment + b"\0"
    return body + tail + bytes(size - len(body) - len(tail))


def gz_member(data):
    out = io.BytesIO()
    with gzip.GzipFile(fileobj=out, mode="wb", compresslevel=6, mtime=0) as g:
        g.write(data)
    blob = bytearray(out.getvalue())
    blob[9] = 255  # OS unknown, as no writer of this system puts it
    return bytes(blob)


def write_unusual(path):
    recs = 6
    # Cube dimension 0: 2 string members; dimension 1: 5 int16 members (stored first: more members);
    # dimension 2: fixed strings of width 4, one of them full width.
    members = {0: [b"east", b"west"], 1: [struct.pack("<h", v) for v in (-300, -1, 0, 7, 32767)],
               2: [b"ab", b"wxyz", b"q"]}
    keys = {0: [0, 1, 1, 0, 1, 0], 1: [4, 3, 2, 1, 0, 4], 2: [1, 0, 2, 2, 1, 0]}
    layout = [(1, b"Amount code", 10, 0), (2, b"Tag", 2, 4), (0, b"Region", 3, 0)]  # storage order
    values = {1: [1.0, -2.5, float("inf"), 0.1, -0.0, 1e300], 2: [3.0, 4.0, 5.0, 6.0, 7.0, 8.0]}
    attributes = b"attribute bytes of the cube component"
    out = bytearray(STORAGE_SIG)
    out += struct.pack("<II8s4x", 20, len(attributes), bytes(8))  # a 20-byte meta header
    out += attributes + CUBE_SIG
    out += struct.pack("<IIIIBBBB16s4x", 40, 7, 999, recs, 3, 2, 2, 0, bytes(16))  # 40-byte cube header
    for index, name, type_code, width in layout:
        out += dim_header(name, type_code, width, len(members[index]), index, b"a twenty char commnt")
    out += dim_header(b"Qty", 14, 0, 0, 0, b"") + dim_header(b"Price", 14, 0, 0, 0, b"xyzw")
    for index, name, type_code, width in layout:
        block = b"".join(m if type_code != 3 else m + b"\0" for m in members[index]) if type_code != 2 else \
            b"".join(m if len(m) == width else m + b"\0" for m in members[index])
        z = zlib.compress(block, 6)
        out += struct.pack("<IIII20s", 36, 0, len(z), len(block), bytes(20)) + z  # a 36-byte values header
    # Not the greedy cut (all three would fit one braid): a reader must take any valid cut.
    braid_dims = [[1], [2, 0]]
    for group in braid_dims:
        lower = 1
        packed = [0] * recs
        for index in group:
            for r in range(recs):
                packed[r] += keys[index][r] * lower
            lower *= len(members[index])
        blob = gz_member(struct.pack("<%dI" % recs, *packed)) + b"surplus"
        out += struct.pack("<II", len(blob), len(group)) + blob
    for f in (1, 2):
        bits = [struct.pack("<d", v) for v in values[f]]
        for p in range(8):
            blob = gz_member(bytes(b[p] for b in bits))
            out += struct.pack("<II", len(blob), 12345) + blob
    with open(path, "wb") as fh:
        fh.write(out)
    return read_cube(bytes(out), False)


def write_plain(path):
    """A minimal file as this system writes it: one byte dimension of 2 members, one fact, 3 records."""
    recs = 3
    out = bytearray(STORAGE_SIG) + struct.pack("<II8x", 16, 0) + CUBE_SIG
    out += struct.pack("<IIIIBBBB16x", 36, 0, 1000, recs, 1, 1, 1, 0)
    out += dim_header(b"D", 5, 0, 2, 0) + dim_header(b"F", 14, 0, 0, 0)
    z = zlib.compress(b"\x00\x01", 9)
    out += struct.pack("<IIII16x", 32, 0, len(z), 2) + z
    co = zlib.compressobj(9, zlib.DEFLATED, 31)
    blob = co.compress(struct.pack("<3I", 0, 1, 1)) + co.flush()
    out += struct.pack("<II", len(blob), 1) + blob
    bits = [struct.pack("<d", v) for v in (1.0, 2.5, -3.0)]
    for p in range(8):
        co = zlib.compressobj(9, zlib.DEFLATED, 31)
        blob = co.compress(bytes(b[p] for b in bits)) + co.flush()
        out += struct.pack("<II", len(blob), 0) + blob
    with open(path, "wb") as fh:
        fh.write(out)


def main(argv):
    if len(argv) >= 3 and argv[1] == "dump":
        with open(argv[2], "rb") as fh:
            data = fh.read()
        try:
            sys.stdout.write(dump(*read_cube(data, "--strict" in argv)))
        except (Bad, zlib.error, ValueError, struct.error) as e:
            sys.stdout.write("error: %s\n" % e)
            return 1
        return 0
    if len(argv) == 3 and argv[1] == "write":
        sys.stdout.write(dump(*write_unusual(argv[2])))
        return 0
    if len(argv) == 3 and argv[1] == "seed":
        write_unusual(argv[2] + "/unusual.cube")
        write_plain(argv[2] + "/plain.cube")
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
