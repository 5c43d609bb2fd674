#!/usr/bin/env python3
"""Runs scripts/check-layers.py on trees with known faults and on the real tree.

PlantedFaults copies the real sources to a temporary tree and plants one wrong line at a
time (an include the folder may not see, or a widget reached from a model unit of each
model root): the script must fail and name exactly the planted line. CleanTree is a small
made-up tree whose includes are all allowed. ModelList checks the list of a folder's
model units. RealTree is the repository itself. Pass class names as arguments to run
some of them only.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, 'scripts', 'check-layers.py')
MODEL_LIST = 'model-units.txt'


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
    """The .h and .cpp files and the model lists of the tree, walked the way the script
    walks it."""
    for dirpath, dirnames, filenames in os.walk(src):
        dirnames[:] = [d for d in dirnames if not d.startswith(('.', 'build'))]
        for name in filenames:
            if name.endswith(('.h', '.cpp')) or name == MODEL_LIST:
                rel = os.path.relpath(os.path.join(dirpath, name), src)
                os.makedirs(os.path.join(dst, os.path.dirname(rel)), exist_ok=True)
                shutil.copyfile(os.path.join(src, rel), os.path.join(dst, rel))


class PlantedFaults(unittest.TestCase):
    # (file, line planted after its first line, what the script must say of it). A file
    # that does not exist is made with a comment as its first line.
    CASES = [
        # Includes across the layers.
        ('catalogs/UnitTagText.h', '#include "messenger/UnitContacts.h"',
         'catalogs/ may not include "messenger/UnitContacts.h"'),
        ('core/UnitLog.cpp', '#include "connection/UnitJobs.h"',
         'core/ may not include "connection/UnitJobs.h"'),
        ('connection/UnitJobs.cpp', '#include "controls/UnitColors.h"',
         'connection/ may not include "controls/UnitColors.h"'),
        ('core/base/UnitStrUtils.cpp', '#include "core/UnitLog.h"',
         'core/base may not include "core/UnitLog.h"'),
        ('controls/UnitColors.cpp', '#include "UnitColors.h"',
         'include "UnitColors.h" does not name its folder'),
        ('tools/localservice/LocalStore.cpp', '#include "tests/catalogs/PickerFixture.h"',
         'tools/ may not include "tests/catalogs/PickerFixture.h"'),
        # A widget reached from each model root.
        ('core/base/UnitStrUtils.cpp', '#include <QWidget>',
         'model unit includes widget or painting header <QWidget>'),
        ('core/UnitLog.cpp', '#include <QtGui/QPainter>',
         'model unit includes widget or painting header <QtGui/QPainter>'),
        ('connection/UnitJobs.cpp', '#include "core/widgets/UnitExDialogs.h"',
         'model unit includes "core/widgets/UnitExDialogs.h", of a widgets part'),
        ('connection/UnitOnlineClient.h', '#include "connection/widgets/UnitLogin.h"',
         'model unit includes "connection/widgets/UnitLogin.h", of a widgets part'),
        ('catalogs/UnitCatalogRecords.cpp', '#include <QPixmap>',
         'model unit includes widget or painting header <QPixmap>'),
        ('catalogs/UnitStoreCatalog.cpp', '#include "catalogs/UnitFrameCatalog.h"',
         'model unit includes "catalogs/UnitFrameCatalog.h", a widget unit of catalogs/ '
         '(name it in catalogs/model-units.txt if it is a model unit)'),
        ('catalogs/UnitTagText.h', 'class TFormMsg;',
         'model unit declares widget class TFormMsg of messenger/UnitFormMsg.h'),
        ('messenger/UnitMsgController.cpp', '#include "controls/UnitColors.h"',
         'model unit includes "controls/UnitColors.h", of a widgets part'),
        ('messenger/UnitSyncRecords.h', 'class TWTSpeedButton;',
         'model unit declares widget class TWTSpeedButton of controls/UnitWTSpeedButton.h'),
        ('forums/UnitForumBoards.cpp', '#include <QLabel>',
         'model unit includes widget or painting header <QLabel>'),
        ('terminal/UnitTerminalKinds.h', '#include "terminal/widgets/UnitFormDialog.h"',
         'model unit includes "terminal/widgets/UnitFormDialog.h", of a widgets part'),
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

    def test_each_planted_line_fails_at_its_line(self):
        for rel, planted_line, fault in self.CASES:
            with self.subTest(file=rel, planted=planted_line):
                path = os.path.join(self.tree, rel)
                original = None
                if os.path.exists(path):
                    with open(path, encoding='utf-8') as f:
                        original = f.read()
                first, rest = (original or '// planted\n').split('\n', 1)
                try:
                    write(self.tree, rel, f'{first}\n{planted_line}\n{rest}')
                    code, faults = run_check(self.tree)
                finally:
                    if original is None:
                        os.remove(path)
                    else:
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
                  '#include "core/UnitLog.h"\n#include "UnitColors.moc"\n#include <QColor>\n')
            write(root, 'controls/UnitWTButton.h', 'class TWTButton : public QAbstractButton {};\n')
            write(root, 'catalogs/UnitTagText.cpp',
                  '#include "core/UnitLog.h"\n#include "connection/UnitJobs.h"\n')
            write(root, 'installhelper/Lodrel.cpp', '#include "core/base/UnitDBSystem.h"\n')
            write(root, 'tools/localservice/main.cpp',
                  '#include "shell/UnitOvantForm.h"\n#include "tests/peers/PeerLogin.h"\n')
            # Widgets parts include widgets and declare their classes; a model unit uses
            # Qt Core, and may carry a window only as Qt's opaque owner pointer.
            write(root, 'connection/widgets/UnitLogin.cpp',
                  '#include <QDialog>\n#include "core/widgets/UnitExDialogs.h"\n')
            write(root, 'terminal/widgets/UnitFormDialog.h',
                  '#include <QLabel>\n#include "controls/UnitWTButton.h"\nclass TWTButton;\n')
            write(root, 'forums/UnitForumBoards.h',
                  '#include <QAbstractItemModel>\n#include <QTimer>\nclass QWidget;\n'
                  '#include "connection/UnitJobs.h"\n')
            write(root, f'catalogs/{MODEL_LIST}', '# the model\nUnitTagText\n')
            write(root, 'catalogs/UnitFrameCatalog.h',
                  '#include <QWidget>\n#include "catalogs/UnitTagText.h"\n'
                  'class TWTButton;\nclass TFrameCatalog : public QWidget {};\n')
            # Build folders hold generated code; the walk leaves them out.
            write(root, 'build/asan/core/Generated.cpp', '#include "shell/Main.h"\n')
            self.assertEqual(run_check(root), (0, []))


class ModelList(unittest.TestCase):
    def test_a_listed_unit_that_is_gone_fails(self):
        with tempfile.TemporaryDirectory(prefix='check-layers-') as root:
            write(root, 'messenger/UnitContactList.h', '#include "core/UnitLog.h"\n')
            write(root, f'messenger/{MODEL_LIST}', 'UnitContactList\n\n# gone:\nUnitGone\n')
            self.assertEqual(run_check(root),
                             (1, [f'messenger/{MODEL_LIST}:4: no unit UnitGone in messenger/']))


class RealTree(unittest.TestCase):
    def test_repository_passes(self):
        code, faults = run_check(ROOT)
        self.assertEqual(faults, [])
        self.assertEqual(code, 0)


if __name__ == '__main__':
    unittest.main()
