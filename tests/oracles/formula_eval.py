#!/usr/bin/env python3
"""Reference evaluator of the formula language, written from the language's description alone.

Reads lines from stdin and prints, for every E line, the IEEE bit pattern of the result as 16 hex digits:
  C name=HEX          a named constant (HEX: the 64-bit pattern of a double)
  D f(a, b) = expr    a user function
  E expr|a=HEX,b=HEX  an expression over the given parameters
Doubles are Python floats (IEEE binary64); floor, ceil, fmod, pow, sqrt, trunc and fabs come from the C math
library so that every value matches the C functions bit for bit.
"""
import ctypes
import re
import struct
import sys

libm = ctypes.CDLL("libm.so.6")
for fname, nargs in (("pow", 2), ("fmod", 2), ("floor", 1), ("ceil", 1), ("sqrt", 1), ("trunc", 1), ("fabs", 1)):
    fn = getattr(libm, fname)
    fn.restype = ctypes.c_double
    fn.argtypes = [ctypes.c_double] * nargs


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def from_bits(b):
    return struct.unpack("<d", struct.pack("<Q", b))[0]


class Stop(Exception):
    def __init__(self, code):
        self.code = code


def stop_value(code):
    return from_bits(0x7FF8FFFF00000000 | code)


TOKEN = re.compile(r"\s*(?:(\d+(?:\.\d*)?|\.\d+)|([A-Za-z_]\w*)|#([A-Za-z_]\w*)|(\*%|/%|\+%|-%|[-+*/^(),=]))")


def tokenize(text):
    out, pos = [], 0
    text = text.strip()
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            raise SyntaxError(text[pos:])
        pos = m.end()
        if m.group(1):
            out.append(("num", float(m.group(1))))
        elif m.group(2):
            name = m.group(2)
            out.append(("op", name) if name in ("div", "mod") else ("name", name))
        elif m.group(3):
            out.append(("const", m.group(3)))
        else:
            out.append(("op", m.group(4)))
    out.append(("end", None))
    return out


BINARY = {  # operator: (binding power, function of (a, b))
    "+": (1, lambda a, b: a + b),
    "-": (1, lambda a, b: a - b),
    "+%": (1, lambda a, b: a * (1 + b * 0.01)),
    "-%": (1, lambda a, b: a * (1 - b * 0.01)),
    "*": (2, lambda a, b: a * b),
    "/": (2, lambda a, b: a / b if b != 0 else ieee_div(a, b)),
    "div": (2, lambda a, b: libm.floor(a / b if b != 0 else ieee_div(a, b))),
    "mod": (2, lambda a, b: libm.fmod(a, b)),
    "*%": (2, lambda a, b: b * 0.01 * a),
    "/%": (2, lambda a, b: (a / b if b != 0 else ieee_div(a, b)) * 100),
    "^": (3, lambda a, b: libm.pow(a, b)),
}


def ieee_div(a, b):
    # Python raises on division by zero; IEEE gives an infinity or NaN.
    if a != a or b != b:
        return a + b
    if a == 0:
        return float("nan")
    negative = (a < 0) != (struct.pack("<d", b)[7] >= 0x80)
    return float("-inf") if negative else float("inf")


def b_max(args):
    best = args[0]
    for v in args[1:]:
        if v > best:
            best = v
    return best


def b_min(args):
    best = args[0]
    for v in args[1:]:
        if v < best:
            best = v
    return best


def b_round(args):
    x = args[0]
    d = libm.trunc(args[1]) if len(args) > 1 else 0.0
    c = libm.pow(10.0, libm.fabs(d))
    e = x / c if d < 0 else x * c
    f = libm.floor(e + 0.5) if e >= 0 else libm.ceil(e - 0.5)
    return c * f if d < 0 else f / c


def b_sqrt(args):
    r = libm.sqrt(args[0])
    if r != r or r in (float("inf"), float("-inf")):
        raise Stop(2000000102)
    return r


BUILTINS = {
    "abs": lambda a: libm.fabs(a[0]),
    "ceil": lambda a: libm.ceil(a[0]),
    "floor": lambda a: libm.floor(a[0]),
    "max": b_max,
    "min": b_min,
    "round": b_round,
    "sign": lambda a: 1.0 if a[0] > 0 else (-1.0 if a[0] < 0 else 0.0),
    "sqrt": b_sqrt,
}


class Evaluator:
    def __init__(self, constants, functions):
        self.constants, self.functions = constants, functions

    def run(self, text, env):
        self.tokens, self.i, self.env = tokenize(text), 0, env
        value = self.expr(0)
        if self.tokens[self.i][0] != "end":
            raise SyntaxError(text)
        return value

    def peek(self):
        return self.tokens[self.i]

    def take(self):
        self.i += 1
        return self.tokens[self.i - 1]

    def expr(self, min_power):
        left = self.prefix()
        while True:
            kind, op = self.peek()
            if kind != "op" or op not in BINARY or BINARY[op][0] < min_power:
                return left
            self.take()
            right = self.expr(BINARY[op][0] + 1)  # left-associative
            left = BINARY[op][1](left, right)

    def prefix(self):
        kind, value = self.take()
        if kind == "op" and value in ("-", "+"):
            # Prefix operators bind tighter than every infix operator: -2^2 is (-2)^2.
            operand = self.prefix()
            return -operand if value == "-" else operand
        if kind == "op" and value == "(":
            v = self.expr(0)
            self.take()  # ')'
            return v
        if kind == "num":
            return value
        if kind == "const":
            return self.constants[value] if value in self.constants else 3.1415926
        if kind == "name":
            if self.peek() == ("op", "("):
                self.take()
                args = []
                if self.peek() != ("op", ")"):
                    args.append(self.expr(0))
                    while self.peek() == ("op", ","):
                        self.take()
                        args.append(self.expr(0))
                self.take()  # ')'
                return self.call(value, args)
            return self.env[value]
        raise SyntaxError(value)

    def call(self, name, args):
        if name in self.functions:
            params, body = self.functions[name]
            saved = (self.tokens, self.i, self.env)
            try:
                return self.run(body, dict(zip(params, args)))
            finally:
                self.tokens, self.i, self.env = saved
        return BUILTINS[name.lower()](args)


def main():
    constants, functions = {}, {}
    for line in sys.stdin:
        line = line.rstrip("\n")
        if not line:
            continue
        tag, rest = line[0], line[2:]
        if tag == "C":
            name, hexbits = rest.split("=")
            constants[name] = from_bits(int(hexbits, 16))
        elif tag == "D":
            head, body = rest.split("=", 1)
            m = re.match(r"\s*(\w+)\s*\((.*)\)\s*$", head)
            params = [p.strip() for p in m.group(2).split(",") if p.strip()]
            functions[m.group(1)] = (params, body)
        elif tag == "E":
            text, _, params = rest.partition("|")
            env = {}
            for item in filter(None, params.split(",")):
                name, hexbits = item.split("=")
                env[name] = from_bits(int(hexbits, 16))
            try:
                result = Evaluator(constants, functions).run(text, env)
            except Stop as s:
                result = stop_value(s.code)
            print("%016x" % bits(result))
    sys.stdout.flush()


if __name__ == "__main__":
    main()
