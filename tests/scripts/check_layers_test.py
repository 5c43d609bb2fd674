#!/usr/bin/env python3
"""Runs scripts/check-layers.py on trees with known faults and on the real tree.

PlantedFaults copies the real sources to a temporary tree and plants one wrong include
at a time: the script must fail and name exactly the planted line. CleanTree is a small
made-up tree whose includes are all allowed. RealTree is the repository itself.
Pass class names as arguments to run some of them only.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, 'scripts', 'check-layers.py')


def run_check(root):
    result = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True,
                            check=False)
    return result.returncode, [line for line in result.stdout.splitlines() if line]


def write(root, rel, text):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


def copy_sources(src, dst):
    """The .h and .cpp files of the tree, walked the way the script walks it."""
    for dirpath, dirnames, filenames in os.walk(src):
        dirnames[:] = [d for d in dirnames if not d.startswith(('.', 'build'))]
        for name in filenames:
            if name.endswith(('.h', '.cpp')):
                rel = os.path.relpath(os.path.join(dirpath, name), src)
                os.makedirs(os.path.join(dst, os.path.dirname(rel)), exist_ok=True)
                shutil.copyfile(os.path.join(src, rel), os.path.join(dst, rel))


class PlantedFaults(unittest.TestCase):
    # (file, include planted after its first line, what the script must say of it)
    CASES = [
        ('catalogs/UnitTagText.h', 'messenger/UnitContacts.h',
         'catalogs/ may not include "messenger/UnitContacts.h"'),
        ('core/UnitLog.cpp', 'connection/UnitJobs.h', 'core/ may not include "connection/UnitJobs.h"'),
        ('connection/UnitJobs.cpp', 'controls/UnitColors.h',
         'connection/ may not include "controls/UnitColors.h"'),
        ('core/base/UnitStrUtils.cpp', 'core/UnitLog.h',
         'core/base may not include "core/UnitLog.h"'),
        ('controls/UnitColors.cpp', 'UnitColors.h', 'include "UnitColors.h" does not name its folder'),
        ('tools/localservice/LocalStore.cpp', 'tests/catalogs/PickerFixture.h',
         'tools/ may not include "tests/catalogs/PickerFixture.h"'),
    ]

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix='check-layers-')
        cls.tree = os.path.join(cls.tmp, 'tree')
        copy_sources(ROOT, cls.tree)
        cls.baseline = run_check(cls.tree)[1]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def test_each_planted_include_fails_at_its_line(self):
        for rel, target, fault in self.CASES:
            with self.subTest(file=rel, include=target):
                path = os.path.join(self.tree, rel)
                with open(path, encoding='utf-8') as f:
                    original = f.read()
                first, rest = original.split('\n', 1)
                try:
                    write(self.tree, rel, f'{first}\n#include "{target}"\n{rest}')
                    code, faults = run_check(self.tree)
                finally:
                    write(self.tree, rel, original)
                self.assertNotEqual(code, 0)
                planted = f'{rel}:2: {fault}'
                self.assertIn(planted, faults)
                self.assertEqual(sorted(faults), sorted(self.baseline + [planted]))


class CleanTree(unittest.TestCase):
    def test_allowed_includes_pass(self):
        with tempfile.TemporaryDirectory(prefix='check-layers-') as root:
            write(root, 'core/base/UnitStrUtils.h', '#include "core/base/Exception.h"\n')
            write(root, 'core/UnitLog.h', '#include "core/base/UnitStrUtils.h"\n')
            write(root, 'controls/UnitColors.cpp',
                  '#include "core/UnitLog.h"\n#include "UnitColors.moc"\n')
            write(root, 'catalogs/UnitTagText.cpp',
                  '#include "core/UnitLog.h"\n#include "connection/UnitJobs.h"\n')
            write(root, 'installhelper/Lodrel.cpp', '#include "core/base/UnitDBSystem.h"\n')
            write(root, 'tools/localservice/main.cpp',
                  '#include "shell/UnitOvantForm.h"\n#include "tests/peers/PeerLogin.h"\n')
            # Build folders hold generated code; the walk leaves them out.
            write(root, 'build/asan/core/Generated.cpp', '#include "shell/Main.h"\n')
            self.assertEqual(run_check(root), (0, []))


class RealTree(unittest.TestCase):
    def test_repository_passes(self):
        code, faults = run_check(ROOT)
        self.assertEqual(faults, [])
        self.assertEqual(code, 0)


if __name__ == '__main__':
    unittest.main()
