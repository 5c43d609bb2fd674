#!/usr/bin/env python3
"""Fails when a unit includes a folder its layer may not see, or a model unit reaches widgets.

The folders depend on each other in one direction only; a crossing the wrong way is
the first step of a circle, so it is caught here rather than in review. Within a folder
the models link Qt Core only and their windows live in a widgets part beside them: a
model unit that includes a widget or painting header, a header of a widgets part, or
declares a widget class of the tree ahead is caught the same way. Usage:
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

# Model roots: every unit of the folder is a model unit (Qt Core only) but for those of
# its widgets/ subfolder.
MODEL_ROOTS = ('core', 'connection', 'forums', 'terminal')
# Folders not split into a model root and widgets/ yet: their model units are the ones
# named in the folder's list (one unit name a line, # comments); the rest of the folder
# is its widgets part.
LISTED_FOLDERS = ('catalogs', 'messenger')
MODEL_LIST = 'model-units.txt'
# Folders that are widgets through and through, besides every widgets/ subfolder.
WIDGET_FOLDERS = ('controls', 'shell')
# Qt's widget and painting modules, included by module or by class name.
QT_GUI_MODULE_RX = re.compile(
    r'^Qt(Gui|Widgets|PrintSupport|OpenGL|OpenGLWidgets|Svg|SvgWidgets|Quick|QuickWidgets)(/|$)')
QT_GUI_HEADERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'qt-gui-headers.txt')
SYSTEM_INCLUDE_RX = re.compile(r'^\s*#\s*include\s*<([^>]+)>')
FORWARD_RX = re.compile(r'^\s*(?:class|struct)\s+(\w+)\s*;')
# A class with bases: the name (after any export macro) and the base list.
CLASS_RX = re.compile(r'\b(?:class|struct)\s+(?:\w+\s+)*?(\w+)\s*(?:final\s*)?:(?!:)([^{;]*)\{')
TEMPLATE_ARGS_RX = re.compile(r'<[^<>]*>')


def read_names(path):
    """The names of a list file: one a line, blank lines and # comments left out."""
    names = []
    with open(path, encoding='utf-8') as f:
        for line_no, line in enumerate(f, 1):
            name = line.split('#', 1)[0].strip()
            if name:
                names.append((line_no, name))
    return names


def unit_of(rel):
    return rel.rsplit('.', 1)[0]


def base_names(bases):
    """The class names of a base list: 'public QWidget, private ns::T<int>' gives QWidget, T."""
    while TEMPLATE_ARGS_RX.search(bases):
        bases = TEMPLATE_ARGS_RX.sub('', bases)
    for base in bases.split(','):
        words = base.replace('::', ' ').split()
        if words:
            yield words[-1]


class Tree:
    """The sources of a tree, with what the layer rules need to know of them."""

    def __init__(self, root):
        self.root = root
        self.files = {}
        for dirpath, dirnames, filenames in os.walk(root):
            dirnames[:] = sorted(d for d in dirnames if not d.startswith(('.', 'build')))
            for name in sorted(filenames):
                if not name.endswith(SOURCE_EXT):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root).replace(os.sep, '/')
                with open(path, encoding='utf-8', errors='replace') as f:
                    self.files[rel] = f.read()
        self.faults = []
        self.listed = {}
        for folder in LISTED_FOLDERS:
            path = os.path.join(root, folder, MODEL_LIST)
            units = set()
            if os.path.exists(path):
                for line_no, name in read_names(path):
                    unit = f'{folder}/{name}'
                    if not any(f'{unit}{ext}' in self.files for ext in SOURCE_EXT):
                        self.faults.append(f'{folder}/{MODEL_LIST}:{line_no}: no unit {name} in {folder}/')
                    units.add(unit)
            self.listed[folder] = units
        self.qt_gui = {name for _, name in read_names(QT_GUI_HEADERS)}
        self.widget_classes = self.find_widget_classes()

    def find_widget_classes(self):
        """Classes of the tree that derive from a Qt widget or painting class, by the
        header that defines them."""
        bases = {}
        for rel, text in self.files.items():
            if rel.endswith('.h'):
                for m in CLASS_RX.finditer(text):
                    bases.setdefault(m.group(1), (rel, set(base_names(m.group(2)))))
        found = {}
        grown = True
        while grown:
            grown = False
            for name, (rel, of) in bases.items():
                if name not in found and any(b in self.qt_gui or b in found for b in of):
                    found[name] = rel
                    grown = True
        return found

    def is_model(self, rel):
        parts = rel.split('/')
        if parts[0] in MODEL_ROOTS:
            return 'widgets' not in parts[1:-1]
        if parts[0] in LISTED_FOLDERS and len(parts) == 2:
            return unit_of(rel) in self.listed[parts[0]]
        return False

    def widgets_part(self, target):
        """Why an included header belongs to widgets, or None."""
        parts = target.split('/')
        if parts[0] in WIDGET_FOLDERS or 'widgets' in parts[1:-1]:
            return 'of a widgets part'
        if parts[0] in LISTED_FOLDERS and len(parts) == 2 and \
                unit_of(target) not in self.listed[parts[0]]:
            return (f'a widget unit of {parts[0]}/ (name it in {parts[0]}/{MODEL_LIST} '
                    f'if it is a model unit)')
        return None

    def check_model(self, rel, text, faulted):
        """Yields one message a way the model unit at rel reaches widgets, on the lines
        not faulted already."""
        for line_no, line in enumerate(text.splitlines(), 1):
            if line_no in faulted:
                continue
            m = SYSTEM_INCLUDE_RX.match(line)
            if m:
                header = m.group(1)
                if header in self.qt_gui or QT_GUI_MODULE_RX.match(header):
                    yield f'{rel}:{line_no}: model unit includes widget or painting header <{header}>'
                continue
            m = INCLUDE_RX.match(line)
            if m:
                why = self.widgets_part(m.group(1))
                if why:
                    yield f'{rel}:{line_no}: model unit includes "{m.group(1)}", {why}'
                continue
            m = FORWARD_RX.match(line)
            if m and m.group(1) in self.widget_classes:
                yield (f'{rel}:{line_no}: model unit declares widget class {m.group(1)} '
                       f'of {self.widget_classes[m.group(1)]}')

    def check(self):
        for rel, text in self.files.items():
            crossings = list(check_file(rel, text))
            self.faults.extend(f'{rel}:{line_no}: {what}' for line_no, what in crossings)
            if self.is_model(rel):
                faulted = {line_no for line_no, _ in crossings}
                self.faults.extend(self.check_model(rel, text, faulted))
        return self.faults


def check_file(rel, text):
    """Yields the line and what is wrong, one a forbidden include of the file at rel."""
    top = rel.split('/', 1)[0]
    for line_no, line in enumerate(text.splitlines(), 1):
        m = INCLUDE_RX.match(line)
        if not m:
            continue
        target = m.group(1)
        if target.endswith('.moc'):
            continue
        if '/' not in target:
            yield line_no, f'include "{target}" does not name its folder'
            continue
        dest = target.split('/', 1)[0]
        if rel.startswith(CORE_BASE):
            if not target.startswith(CORE_BASE):
                yield line_no, f'core/base may not include "{target}"'
        elif top == 'installhelper':
            if dest != 'installhelper' and not target.startswith(INSTALLHELPER_MAY):
                yield line_no, f'installhelper may not include "{target}"'
        elif top == 'tools' and target.startswith(TOOLS_MAY):
            continue
        elif top in ALLOWED and dest != top and dest not in ALLOWED[top]:
            yield line_no, f'{top}/ may not include "{target}"'


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    faults = Tree(root).check()
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} fault(s): the layers are crossed the wrong way', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
