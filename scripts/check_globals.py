#!/usr/bin/env python3
"""Counts the mutable namespace-scope objects of the program's libraries and
fails above a limit: state belongs in objects with one owner, not in
globals. Reads `nm` of each library given (symbols of kind B, b, D, d: data
and bss) and leaves out what the compiler makes on its own (guard variables,
typeinfo, vtables, Qt's meta objects, compiler-generated names).

    check_globals.py [--limit N] [--list] LIBRARY.a...
"""

import argparse
import re
import subprocess
import sys

# The most mutable namespace-scope objects the libraries may hold together:
# where the count stands now. Turning the rest into objects lowers it (the
# goal is 20 or fewer).
LIMIT = 97

DATA_KINDS = {"B", "b", "D", "d"}

# Mangled prefixes and demangled patterns of names the compiler or moc
# generates: guard variables, typeinfo (name), vtables, VTT, construction
# vtables, Qt's meta objects and meta-type tables, string literals, and
# local labels.
GENERATED_MANGLED = ("_ZGV", "_ZTI", "_ZTS", "_ZTV", "_ZTT", "_ZTC", "__", ".L")
GENERATED_DEMANGLED = re.compile(
    r"staticMetaObject|qt_meta_|qt_incomplete_metaTypeArray|qt_static_metacall|"
    r"QMetaTypeInterfaceWrapper|QtPrivate::|::\{lambda\(|std::__ioinit")


def data_symbols(library):
    """(object file, demangled name) of every data or bss symbol defined."""
    out = subprocess.run(["nm", "-A", "-C", library], capture_output=True, text=True, check=True).stdout
    raw = subprocess.run(["nm", "-A", library], capture_output=True, text=True, check=True).stdout
    found = []
    # Lines read "LIBRARY:OBJECT:ADDRESS KIND NAME" (undefined ones have no
    # address and are of kind U).
    for line, mangled_line in zip(out.splitlines(), raw.splitlines()):
        parts = line.split(None, 2)
        mangled = mangled_line.split(None, 2)
        if len(parts) != 3 or len(mangled) != 3 or parts[1] not in DATA_KINDS:
            continue
        name = parts[2]
        if mangled[2].startswith(GENERATED_MANGLED) or GENERATED_DEMANGLED.search(name):
            continue
        found.append((parts[0].split(":")[1], name))
    return sorted(set(found))


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--limit", type=int, default=LIMIT)
    ap.add_argument("--list", action="store_true", help="print every object counted")
    ap.add_argument("libraries", nargs="+")
    args = ap.parse_args(argv)
    found = []
    for library in args.libraries:
        found += data_symbols(library)
    if args.list or len(found) > args.limit:
        for where, name in found:
            print(f"{where}: {name}")
    print(f"{len(found)} mutable namespace-scope objects (limit {args.limit})")
    if len(found) > args.limit:
        print("too many: keep new state in an object with one owner", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
