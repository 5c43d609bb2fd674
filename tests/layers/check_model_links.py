#!/usr/bin/env python3
"""Says whether a program needs a Qt widget or painting library, from what ldd lists.

Usage: check_model_links.py --no-widgets|--widgets PROGRAM. With --no-widgets it fails
when any such library comes with the program; with --widgets when Qt Widgets does not.
Either way the program must need Qt Core, or the listing proves nothing.
"""
import re
import subprocess
import sys

GUI_RX = re.compile(r'^libQt6(Gui|Widgets|OpenGL|OpenGLWidgets|PrintSupport|Svg|SvgWidgets|Quick)\.so')


def needed(program):
    out = subprocess.run(['ldd', program], capture_output=True, text=True, check=True).stdout
    return [line.split()[0] for line in out.splitlines() if line.strip()]


def main(argv):
    if len(argv) != 3 or argv[1] not in ('--no-widgets', '--widgets'):
        print(__doc__, file=sys.stderr)
        return 2
    libs = needed(argv[2])
    if not any(lib.startswith('libQt6Core.so') for lib in libs):
        print(f'{argv[2]} needs no Qt Core: {libs}')
        return 1
    gui = [lib for lib in libs if GUI_RX.match(lib)]
    if argv[1] == '--no-widgets' and gui:
        print(f'{argv[2]} needs {", ".join(gui)}')
        return 1
    if argv[1] == '--widgets' and not any(lib.startswith('libQt6Widgets.so') for lib in gui):
        print(f'{argv[2]} needs no Qt Widgets: {libs}')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
