"""The name check: it passes the real tree and catches a form designer's
default name in every folder it watches, but not a longer name that merely
contains one, nor a folder it does not watch. The planted names are built
from pieces so that this file does not trip the check itself."""

import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(os.environ.get("KESTRIX_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
CHECK = ROOT / "scripts" / "check_names.py"


def run(root):
    return subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True)


class CheckNames(unittest.TestCase):
    def tree(self, files):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        for name, text in files.items():
            path = pathlib.Path(folder.name) / name
            path.parent.mkdir(parents=True, exist_ok=True)
            if isinstance(text, bytes):
                path.write_bytes(text)
            else:
                path.write_text(text)
        return folder.name

    def test_the_program_has_no_form_designer_name(self):
        result = run(ROOT)
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn("no form designer names", result.stdout)

    def test_names_are_found_in_the_watched_folders_only(self):
        cases = [
            ("src/app/window.cpp", "QLabel* " + "Label" + "1 = nullptr;\n", 1),
            ("tests/app/test_window.cpp", "form->" + "Timer" + "3Timer();\n", 1),
            ("fuzz/fuzz_x.cpp", "class T" + "CheckThread;\n", 1),
            ("bench/bench_x.cpp", "// see " + "MenuItem" + "6A\n", 1),
            ("tools/x/main.cpp", "T" + "Form" + "2 dialog;\n", 1),
            ("src/app/window.h", "QWidget* " + "Panel" + "2;\n", 1),
            ("src/app/window.h", "QWidget* My" + "Panel" + "2;\n", 0),
            ("src/app/window.h", "struct T" + "Format" + "1;\n", 0),
            ("docs/notes.md", "the " + "Label" + "1 of old\n", 0),
            ("scripts/tool.py", "Image" + "2 = None\n", 0),
            ("src/app/picture.png", b"\x89PNG\x00\xff" + ("Shape" + "1").encode(), 0),
        ]
        for name, text, status in cases:
            with self.subTest(name=name, text=text):
                result = run(self.tree({name: text}))
                self.assertEqual(result.returncode, status, result.stdout)
                if status:
                    self.assertIn(name + ":1:", result.stdout)


if __name__ == "__main__":
    unittest.main()
