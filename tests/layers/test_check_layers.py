"""The layering check: it passes the real tree and catches an include that
points the wrong way, including the one header the screen may take from the
serial folder and no other."""

import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(os.environ.get("KESTRIX_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
CHECK = ROOT / "scripts" / "check_layers.py"


def run(src):
    return subprocess.run([sys.executable, str(CHECK), str(src)], capture_output=True, text=True)


class CheckLayers(unittest.TestCase):
    def tree(self, files):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        for name, text in files.items():
            path = pathlib.Path(folder.name) / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        return folder.name

    def test_the_program_has_no_upward_include(self):
        result = run(ROOT / "src")
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertIn("0 pointing the wrong way", result.stdout)

    def test_includes_are_judged_by_the_folder_table(self):
        cases = [
            ("serial/port.cpp", '#include "input/paste.h"\n', 1),
            ("screen/putchar.cpp", '#include "serial/log.h"\n', 0),
            ("screen/putchar.cpp", '#include "serial/rings.h"\n', 1),
            ("interp/escape.cpp", '#include "screen/screen.h"\n#include "base/clock.h"\n', 0),
            ("base/clock.h", '#include "app/tick.h"\n', 1),
            ("app/tick.cpp", '#include "options/display.h"\n', 0),
            ("render/render.cpp", '#include "app/receive.h"\n#include "options/display.h"\n', 0),
            ("render/render.cpp", '#include "app/mainwindow_ui.h"\n', 1),
            ("app/tick.cpp", '#include "render/render.h"\n', 1),
            ("extra/thing.cpp", '#include "base/clock.h"\n', 1),
        ]
        for name, text, status in cases:
            with self.subTest(name=name, text=text):
                result = run(self.tree({name: text}))
                self.assertEqual(result.returncode, status, result.stdout)
                if status:
                    self.assertIn(name.split("/")[0], result.stdout)


if __name__ == "__main__":
    unittest.main()
