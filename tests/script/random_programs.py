#!/usr/bin/python3
"""Writes random programs in the stock syntax for comparing the compiler with
luac5.2 (compare_luac.py). The programs are only compiled, never run, so
they may loop forever or index nil; what matters is that they reach many
paths of the code generator: registers under pressure, jump lists of nested
and/or/not, tests in values and in conditions, multiple assignments with
conflicting targets, loops with breaks and gotos out of scopes with
upvalues, constructors with many items and open calls, varargs, methods.

Numerals stay small whole numbers, and two numerals are combined only by
+, - and *, without -0 and within 30000, so that folding gives the same
constant in 16.16 and in stock doubles.

  random_programs.py --seed N --count K OUTDIR
  random_programs.py --seed N --count K --vmtool VMTOOL   (writes them to a
      temporary folder and runs compare_luac.py over it; its exit status)
"""
import argparse
import math
import os
import random
import subprocess
import sys
import tempfile

WORDS = ["a", "b", "c", "k", "v", "n", "t", "x", "y", "z", "obj", "item", "count"]


class Gen:
    def __init__(self, rng):
        self.r = rng
        self.scopes = [[]]        # local names, innermost last
        self.funcs = [{"vararg": True, "loops": 0, "labels": []}]
        self.next_name = 0
        self.depth = 0

    # ---- names ----

    def fresh(self):
        self.next_name += 1
        return "%s%d" % (self.r.choice(WORDS), self.next_name)

    def visible(self):
        return [n for s in self.scopes for n in s]

    def some_name(self):
        names = self.visible()
        if names and self.r.random() < 0.7:
            return self.r.choice(names)
        return self.r.choice(["g", "print", "h", "tbl", "obj"]) + str(self.r.randint(0, 3))

    # ---- expressions: (text, numeral value or None) ----

    def numeral(self):
        v = self.r.randint(0, 9)
        return str(v), float(v)

    def fold(self, op, a, b):
        if a is None or b is None:
            return None
        v = {"+": a + b, "-": a - b, "*": a * b}[op]
        if abs(v) > 30000 or (v == 0 and math.copysign(1.0, v) < 0):
            raise ValueError
        return v

    def expr(self, budget=3):
        self.depth += 1
        try:
            self.binary = False
            return self._expr(budget)
        finally:
            self.depth -= 1

    def _expr(self, budget):
        r = self.r
        if budget <= 0 or self.depth > 6:
            return self.leaf()
        kind = r.random()
        if kind < 0.25:
            return self.leaf()
        if kind < 0.55:
            op = r.choice(["+", "-", "*", "/", "%", "^", "..", "==", "~=", "<", "<=", ">", ">=",
                           "and", "or", "and", "or"])
            for _ in range(4):
                a, av = self.operand(budget - 1)
                b, bv = self.operand(budget - 1)
                if op in "+-*":
                    try:
                        value = self.fold(op, av, bv)
                    except ValueError:
                        continue
                elif op in "/%^" and av is not None and bv is not None:
                    continue
                elif op == "and" and (av is not None or a.startswith('"') or a == "true"):
                    value = bv  # a constant that is true: the compiler keeps only b
                elif op == "or" and a in ("false", "nil"):
                    value = bv  # likewise for a constant that is false
                else:
                    value = None
                self.binary = True
                return "%s %s %s" % (a, op, b), value
            return self.leaf()
        if kind < 0.65:
            op = r.choice(["-", "not", "#", "- -"])
            a, av = self.operand(budget - 1)
            if op.startswith("-") and av is not None:
                v = -av if op == "-" else av
                if v == 0 and math.copysign(1.0, v) < 0 or av == 0:
                    return "(%s)" % a, av
                self.binary = True
                return "%s %s" % (op, a), v
            self.binary = True
            return "%s %s" % (op, a), None
        if kind < 0.72:
            a, av = self.expr(budget - 1)
            return "(%s)" % a, av
        if kind < 0.82:
            return self.call(budget - 1), None
        if kind < 0.9:
            return self.constructor(budget - 1), None
        if kind < 0.95 and len(self.funcs) < 4:
            return self.function_literal(), None
        return self.suffixed(budget - 1), None

    # An operand of an operator: an operator expression (self.binary) goes in
    # parentheses, so that the text groups as the generator built it.
    def operand(self, budget):
        text, value = self.expr(budget)
        return ("(%s)" % text if self.binary else text), value

    def leaf(self):
        r = self.r.random()
        if r < 0.3:
            return self.numeral()
        if r < 0.4:
            return '"%s"' % self.r.choice(WORDS), None
        if r < 0.5:
            return self.r.choice(["nil", "true", "false"]), None
        if r < 0.55 and self.funcs[-1]["vararg"]:
            return "...", None
        return self.some_name(), None

    def suffixed(self, budget):
        text = self.some_name()
        for _ in range(self.r.randint(1, 3)):
            c = self.r.random()
            if c < 0.4:
                text += "." + self.r.choice(WORDS)
            elif c < 0.7:
                text += "[%s]" % self.expr(budget)[0]
            elif c < 0.85:
                text += ":%s(%s)" % (self.r.choice(WORDS), self.args(budget))
            else:
                text += "(%s)" % self.args(budget)
        return text

    def args(self, budget):
        n = self.r.choice([0, 1, 1, 2, 3])
        items = [self.expr(budget)[0] for _ in range(n)]
        if self.r.random() < 0.2:
            items.append(self.r.choice(["f()", "g:m()"] + (["..."] if self.funcs[-1]["vararg"] else [])))
        return ", ".join(items)

    def call(self, budget):
        c = self.r.random()
        base = self.suffixed(budget) if c < 0.3 else self.some_name()
        if c < 0.5:
            return "%s(%s)" % (base, self.args(budget))
        if c < 0.7:
            return "%s:%s(%s)" % (base, self.r.choice(WORDS), self.args(budget))
        if c < 0.85:
            return '%s "%s"' % (base, self.r.choice(WORDS))
        return "%s %s" % (base, self.constructor(budget))

    def constructor(self, budget):
        n = self.r.choice([0, 1, 2, 3, 5, 8] + ([51, 60, 120] if self.depth <= 2 else []))
        items = []
        for _ in range(n):
            c = self.r.random()
            if n > 20 or c < 0.5:
                items.append(self.expr(min(budget, 1))[0])
            elif c < 0.75:
                items.append("%s = %s" % (self.r.choice(WORDS), self.expr(budget)[0]))
            else:
                items.append("[%s] = %s" % (self.expr(budget)[0], self.expr(budget)[0]))
        if self.r.random() < 0.25:
            items.append(self.r.choice(["f()", "t:m()"] + (["..."] if self.funcs[-1]["vararg"] else [])))
        sep = self.r.choice([", ", "; "])
        tail = self.r.choice(["", sep.strip()]) if items else ""
        return "{" + sep.join(items) + tail + "}"

    def function_literal(self):
        params = [self.fresh() for _ in range(self.r.randint(0, 3))]
        vararg = self.r.random() < 0.3
        head = ", ".join(params + (["..."] if vararg else []))
        body = self.function_body(params, vararg, len(self.funcs) + 2)
        return "function(%s)\n%s\nend" % (head, body)

    # ---- statements ----

    def function_body(self, params, vararg, indent):
        self.funcs.append({"vararg": vararg, "loops": 0, "labels": []})
        self.scopes.append(list(params))
        text = self.block(indent, self.r.randint(1, 5))
        if self.r.random() < 0.15:
            text = "  " * indent + self.many_constants() + "\n" + text
        self.scopes.pop()
        self.funcs.pop()
        return text

    def block(self, indent, n, may_return=True):
        lines = []
        self.scopes.append([])
        pad = "  " * indent
        for i in range(n):
            lines.append(self.statement(indent))
        if may_return and self.r.random() < 0.15:
            lines.append(self.return_statement())
        self.scopes.pop()
        return "\n".join(pad + l for l in lines)

    def return_statement(self):
        n = self.r.choice([0, 1, 1, 2, 3])
        items = [self.expr()[0] for _ in range(n)]
        if n == 1 and self.r.random() < 0.3:
            items = [self.call(2)]
        return "return " + ", ".join(items)

    def target(self):
        c = self.r.random()
        if c < 0.5:
            return self.some_name()
        if c < 0.8:
            return "%s.%s" % (self.some_name(), self.r.choice(WORDS))
        return "%s[%s]" % (self.some_name(), self.expr(1)[0])

    def statement(self, indent):
        r = self.r.random()
        f = self.funcs[-1]
        nested = indent < 5
        if r < 0.15:
            names = [self.fresh() for _ in range(self.r.choice([1, 1, 2, 3]))]
            n = self.r.choice([0, 1, 1, 2, 3, 4])
            vals = [self.expr()[0] for _ in range(n)]
            text = "local " + ", ".join(names) + (" = " + ", ".join(vals) if vals else "")
            self.scopes[-1].extend(names)
            return text
        if r < 0.32:
            n = self.r.choice([1, 1, 2, 3])
            targets = [self.target() for _ in range(n)]
            vals = [self.expr()[0] for _ in range(self.r.choice([1, n, n + 1, max(1, n - 1)]))]
            return ", ".join(targets) + " = " + ", ".join(vals)
        if r < 0.42:
            return self.call(2)
        if r < 0.5 and nested:
            parts = ["if %s then\n%s" % (self.expr()[0], self.block(indent + 1, self.r.randint(0, 3)))]
            for _ in range(self.r.choice([0, 0, 1, 2])):
                parts.append("elseif %s then\n%s" % (self.expr()[0], self.block(indent + 1, self.r.randint(0, 2))))
            if self.r.random() < 0.4:
                parts.append("else\n%s" % self.block(indent + 1, self.r.randint(0, 2)))
            return "\n".join(parts) + "\n" + "  " * indent + "end"
        if r < 0.56 and nested:
            f["loops"] += 1
            body = self.block(indent + 1, self.r.randint(1, 3))
            f["loops"] -= 1
            return "while %s do\n%s\n%send" % (self.expr()[0], body, "  " * indent)
        if r < 0.6 and nested:
            f["loops"] += 1
            body = self.block(indent + 1, self.r.randint(1, 3))
            f["loops"] -= 1
            return "repeat\n%s\n%suntil %s" % (body, "  " * indent, self.expr()[0])
        if r < 0.66 and nested:
            v = self.fresh()
            head = "for %s = %s, %s%s do" % (v, self.expr(1)[0], self.expr(1)[0],
                                              ", " + self.expr(1)[0] if self.r.random() < 0.4 else "")
            self.scopes.append([v])
            f["loops"] += 1
            body = self.block(indent + 1, self.r.randint(1, 3))
            f["loops"] -= 1
            self.scopes.pop()
            return "%s\n%s\n%send" % (head, body, "  " * indent)
        if r < 0.71 and nested:
            vs = [self.fresh() for _ in range(self.r.choice([1, 2, 3]))]
            exps = [self.expr(1)[0] for _ in range(self.r.choice([1, 1, 2, 3, 4]))]
            self.scopes.append(vs)
            f["loops"] += 1
            body = self.block(indent + 1, self.r.randint(1, 3))
            f["loops"] -= 1
            self.scopes.pop()
            return "for %s in %s do\n%s\n%send" % (", ".join(vs), ", ".join(exps), body, "  " * indent)
        if r < 0.75 and nested:
            return "do\n%s\n%send" % (self.block(indent + 1, self.r.randint(0, 3)), "  " * indent)
        if r < 0.8 and f["loops"] > 0:
            if self.r.random() < 0.5:
                return "if %s then break end" % self.expr(1)[0]
            return "break"
        if r < 0.84 and nested:
            # a forward goto over a block, to a label at the end of this block's scope
            lbl = "L%d" % self.r.randint(0, 999999)
            inner = self.block(indent + 1, self.r.randint(0, 2), False)
            cond = self.expr(1)[0]
            return "do\n%s  if %s then goto %s end\n%s\n%s  ::%s::\n%send" % (
                "  " * indent, cond, lbl, inner, "  " * indent, lbl, "  " * indent)
        if r < 0.87 and nested:
            # a backward goto: a loop made of a label
            lbl = "B%d" % self.r.randint(0, 999999)
            body = self.block(indent + 1, self.r.randint(1, 2), False)
            return "do\n%s  ::%s::\n%s\n%s  if %s then goto %s end\n%send" % (
                "  " * indent, lbl, body, "  " * indent, self.expr(1)[0], lbl, "  " * indent)
        if r < 0.93 and nested and len(self.funcs) < 4:
            name = self.fresh()
            params = [self.fresh() for _ in range(self.r.randint(0, 3))]
            vararg = self.r.random() < 0.3
            head = ", ".join(params + (["..."] if vararg else []))
            kind = self.r.random()
            if kind < 0.4:
                self.scopes[-1].append(name)
                body = self.function_body(params, vararg, indent + 1)
                return "local function %s(%s)\n%s\n%send" % (name, head, body, "  " * indent)
            if kind < 0.7:
                body = self.function_body(params, vararg, indent + 1)
                return "function %s(%s)\n%s\n%send" % (name, head, body, "  " * indent)
            body = self.function_body(["self"] + params, vararg, indent + 1)
            return "function %s.%s:%s(%s)\n%s\n%send" % (self.some_name(), self.r.choice(WORDS),
                                                        name, head, body, "  " * indent)
        return ";" if self.r.random() < 0.3 else self.call(1)

    # A table of 300 new strings: the constants after it no longer fit an
    # RK operand, nor do nil, true and false.
    def many_constants(self):
        base = self.r.randint(0, 10 ** 6)
        items = ", ".join('"p%d"' % (base + i) for i in range(300))
        return "local pad%d = {%s}" % (base, items)

    def program(self, n):
        text = self.block(0, n) + "\n"
        if self.r.random() < 0.3:
            text = self.many_constants() + "\n" + text
        return text


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--count", type=int, default=10)
    ap.add_argument("--statements", type=int, default=60)
    ap.add_argument("--wide", action="store_true",
                    help="also a program with operands too wide for their fields: "
                         "constants past LOADK's reach (LOADKX) and SETLIST blocks past 511")
    ap.add_argument("--vmtool")
    ap.add_argument("outdir", nargs="?")
    args = ap.parse_args()
    if (args.outdir is None) == (args.vmtool is None):
        ap.error("give either OUTDIR or --vmtool")
    if args.vmtool:
        with tempfile.TemporaryDirectory() as tmp:
            write(args, tmp)
            compare = os.path.join(os.path.dirname(os.path.abspath(__file__)), "compare_luac.py")
            return subprocess.call([sys.executable, compare, "--vmtool", args.vmtool,
                                    "--min-files", str(args.count + args.wide), tmp])
    write(args, args.outdir)
    return 0


# 270000 string constants in one list (its items past 262143 load with
# LOADKX, its SETLIST blocks past 511 keep their number in an EXTRAARG),
# then a list of numbers and constants that no RK operand reaches.
def wide_program():
    strings = ",".join('"s%d"' % i for i in range(270000))
    numbers = ",".join(str(i) for i in range(1, 30000))
    return ("local t = {%s}\nlocal u = {%s}\nlocal v = {t[1], nil, true, false, 0}\n"
            "return t, u, v, 1 + #t, u[2] == nil\n" % (strings, numbers))


def write(args, outdir):
    os.makedirs(outdir, exist_ok=True)
    if args.wide:
        with open(os.path.join(outdir, "wide_operands.lua"), "w") as f:
            f.write(wide_program())
    for i in range(args.count):
        rng = random.Random(args.seed * 100003 + i)
        text = Gen(rng).program(args.statements)
        with open(os.path.join(outdir, "random_%04d.lua" % i), "w") as f:
            f.write(text)


if __name__ == "__main__":
    sys.exit(main())
