#!/usr/bin/env python3
"""Counts the mutable namespace-scope objects of the program's libraries and
fails above a limit: state belongs in objects with one owner, not in
globals. Reads the symbol table of each library given (`objdump -t`) and
counts the objects in writable data sections (.data, .bss, their local and
thread-local variants, with or without a per-symbol suffix), not those in
.data.rel.ro: tables of pointers are written only by the loader's
relocation and are read-only after it. Leaves out what the compiler makes
on its own (guard variables, typeinfo, vtables, Qt's meta objects,
compiler-generated names).

    check_globals.py [--limit N] [--list] LIBRARY.a...
"""

import argparse
import re
import subprocess
import sys

# The most mutable namespace-scope objects the libraries may hold together:
# where the count stands now. What is left is the serial link (its rings and
# the serial thread's atomics), the program-wide flags, the message sink, the
# quit signal's pipe and handler, the seams tests put in place of the serial
# calls, and function-local statics (a once flag and the offscreen
# application's arguments). Turning the link into an object the window owns
# would lower it further.
LIMIT = 12

# Writable data sections: .data, .bss, .tdata, .tbss, and the same with a
# per-symbol suffix (.bss.NAME under -fdata-sections). .data.rel.ro and its
# .local variant are left out; common symbols are bss.
WRITABLE_SECTION = re.compile(r"^(\.data|\.bss|\.tdata|\.tbss)(\..*)?$|^\*COM\*$")
READ_ONLY_AFTER_RELOCATION = re.compile(r"^\.data\.rel\.ro(\..*)?$")

# Mangled prefixes and demangled patterns of names the compiler or moc
# generates: guard variables, typeinfo (name), vtables, VTT, construction
# vtables, Qt's meta objects and meta-type tables, string literals, local
# labels and the exception personality's reference.
GENERATED_MANGLED = ("_ZGV", "_ZTI", "_ZTS", "_ZTV", "_ZTT", "_ZTC", "__", ".L", "DW.ref.")
GENERATED_DEMANGLED = re.compile(
    r"staticMetaObject|qt_meta_|qt_incomplete_metaTypeArray|qt_static_metacall|"
    r"QMetaTypeInterfaceWrapper|QtPrivate::|::\{lambda\(|std::__ioinit")


# "ADDRESS FLAGS SECTION SIZE [VISIBILITY] NAME": the flags are seven
# columns, O marking an object; a visibility other than the default is
# written before the name (".hidden").
SYMBOL_LINE = re.compile(r"^[0-9a-f]+ (.{7}) (\S+)\s+[0-9a-f]+ (?:\.(?:hidden|protected|internal) )?(.*)$")


def symbol_lines(library, demangle):
    """(object file, flags, section, name) of each symbol objdump lists."""
    command = ["objdump", "-t"] + (["-C"] if demangle else []) + [library]
    out = subprocess.run(command, capture_output=True, text=True, check=True).stdout
    rows = []
    member = ""
    for line in out.splitlines():
        if line.endswith("file format " + line.rsplit(" ", 1)[-1]) and ":" in line:
            member = line.split(":", 1)[0]
            continue
        m = SYMBOL_LINE.match(line)
        if m:
            rows.append((member, m.group(1), m.group(2), m.group(3)))
    return rows


def writable(section):
    return WRITABLE_SECTION.match(section) is not None and not READ_ONLY_AFTER_RELOCATION.match(section)


def data_symbols(library):
    """(object file, demangled name) of every object defined in a writable
    data section."""
    demangled = symbol_lines(library, True)
    raw = symbol_lines(library, False)
    found = []
    for (member, flags, section, name), (_, _, _, mangled) in zip(demangled, raw):
        if "O" not in flags or not writable(section):
            continue
        if mangled.startswith(GENERATED_MANGLED) or GENERATED_DEMANGLED.search(name):
            continue
        found.append((member, name))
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
