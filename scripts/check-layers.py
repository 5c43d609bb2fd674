#!/usr/bin/env python3
"""Fails when a unit includes a folder its layer may not see.

The folders depend on each other in one direction only; a crossing the wrong way is
the first step of a circle, so it is caught here rather than in review. Usage:
check-layers.py [ROOT]  (ROOT defaults to the repository this script lives in).
"""
import os
import re
import sys

# Which folders each top-level folder may include from (its own always).
ALLOWED = {
    'core': {'core'},
    'controls': {'core'},
    'connection': {'core'},
    # The element pickers and the directory window are widgets built on the controls;
    # the catalog model and store beside them stay free of widgets.
    'catalogs': {'core', 'connection', 'controls'},
    'messenger': {'core', 'controls', 'connection', 'catalogs'},
    'phone': {'core', 'controls', 'connection', 'catalogs', 'messenger'},
    'forums': {'core', 'controls', 'connection', 'catalogs', 'messenger'},
    'terminal': {'core', 'controls', 'connection', 'catalogs', 'messenger'},
    'shell': {'core', 'controls', 'connection', 'catalogs', 'messenger', 'phone',
              'forums', 'terminal'},
    # Programs for trying the system, which are no part of it: everything of the program
    # and, of the tests, the peers they are built from.
    'tools': {'core', 'controls', 'connection', 'catalogs', 'messenger', 'phone', 'forums',
              'terminal', 'shell'},
}
TOOLS_MAY = ('tests/peers/',)
# Units the install helper compiles into itself as well: the database layer and the
# path and string routines, which must stand on their own.
CORE_BASE = ('core/base/', 'core/SDK/base64.')
INSTALLHELPER_MAY = CORE_BASE
SOURCE_EXT = ('.h', '.cpp')
INCLUDE_RX = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def check_file(rel, text):
    """Yields one message a forbidden include of the file at rel."""
    top = rel.split('/', 1)[0]
    for line_no, line in enumerate(text.splitlines(), 1):
        m = INCLUDE_RX.match(line)
        if not m:
            continue
        target = m.group(1)
        if target.endswith('.moc'):
            continue
        if '/' not in target:
            yield f'{rel}:{line_no}: include "{target}" does not name its folder'
            continue
        dest = target.split('/', 1)[0]
        if rel.startswith(CORE_BASE):
            if not target.startswith(CORE_BASE):
                yield f'{rel}:{line_no}: core/base may not include "{target}"'
        elif top == 'installhelper':
            if dest != 'installhelper' and not target.startswith(INSTALLHELPER_MAY):
                yield f'{rel}:{line_no}: installhelper may not include "{target}"'
        elif top == 'tools' and target.startswith(TOOLS_MAY):
            continue
        elif top in ALLOWED and dest != top and dest not in ALLOWED[top]:
            yield f'{rel}:{line_no}: {top}/ may not include "{target}"'


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    faults = []
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames[:] = [d for d in dirnames if not d.startswith(('.', 'build'))]
        for name in filenames:
            if not name.endswith(SOURCE_EXT):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, root).replace(os.sep, '/')
            with open(path, encoding='utf-8', errors='replace') as f:
                faults.extend(check_file(rel, f.read()))
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} include(s) cross the layers the wrong way', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
