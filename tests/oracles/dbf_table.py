#!/usr/bin/python3
"""Independent dBase III writer and reader for the tests, on Debian's python3-dbf module.

    dbf_table.py write PATH   writes a table of fixed and generated records (one of them deleted)
                              and prints what a reader must see
    dbf_table.py dump PATH    prints the fields and the records that are not deleted

Output: one line per field "NAME TYPE LENGTH DECIMALS", a line "--", then one line per record with
the values separated by tabs: text without trailing blanks, numbers as '%.17g', dates as
YYYY-MM-DD, and \\N for no value.
"""
import datetime
import random
import sys

import dbf

FIELDS = "NAME C(12); CITY C(20); QTY N(5,0); AMOUNT N(12,2); RATE N(8,4); BIG N(15,0); SOLD D"

FIXED = [
    ("North", "Zürich", 3, 1234.5, 0.125, 123456789012345, datetime.date(2024, 2, 29)),
    ("South", "Café €5 Straße", -7, -0.75, -1.5, -99999999999999, datetime.date(1600, 3, 1)),
    ("", "", None, None, None, None, None),
    ("East", "x" * 20, 99999, 999999999.99, 999.9999, 0, datetime.date(2100, 12, 31)),
    ("West", "inner  blanks", 0, 0.0, 0.0, 1, datetime.date(1900, 2, 28)),
]
DELETED = ("Gone", "deleted record", 1, 1.0, 1.0, 1, datetime.date(2000, 1, 1))


def generated():
    rnd = random.Random(7)
    cities = ["Paris", "Kraków", "Malmö", "Porto", "Genève", "Oslo"]
    for i in range(300):
        yield (
            "R%d" % (i % 7),
            rnd.choice(cities),
            rnd.randint(-9999, 99999),
            rnd.randint(-10**8 + 1, 10**9 - 1) / 100,
            rnd.randint(-99999, 9999999) / 10000,
            rnd.randint(-10**13, 10**14 - 1),
            datetime.date(1601, 1, 1) + datetime.timedelta(days=rnd.randint(0, 182000)),
        )


def text(value):
    if value is None:
        return "\\N"
    if isinstance(value, str):
        return value.rstrip(" ")
    if isinstance(value, datetime.date):
        return "%04d-%02d-%02d" % (value.year, value.month, value.day)
    return format(value, ".17g")


def write(path):
    table = dbf.Table(path, FIELDS, dbf_type="db3", codepage="cp1252")
    table.open(mode=dbf.READ_WRITE)
    rows = FIXED[:2] + [DELETED] + FIXED[2:] + list(generated())
    for row in rows:
        table.append(tuple(v if v is not None else (" " if i < 2 else None) for i, v in enumerate(row)))
    dbf.delete(table[2])
    table.close()
    for row in rows:
        if row is DELETED:
            continue
        print("\t".join(text(v if v is not None or i >= 2 else "") for i, v in enumerate(row)))


def dump(path):
    table = dbf.Table(path)
    table.open(mode=dbf.READ_ONLY)
    for name in table.field_names:
        info = table.field_info(name)
        print("%s %s %d %d" % (name.upper(), chr(info.field_type), info.length, info.decimal))
    print("--")
    for record in table:
        if dbf.is_deleted(record):
            continue
        print("\t".join(text(v) for v in record))
    table.close()


if __name__ == "__main__":
    {"write": write, "dump": dump}[sys.argv[1]](sys.argv[2])
