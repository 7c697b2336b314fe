"""The soak run of bench/soak.py for two minutes: every cursor probe answered
at its expected position, memory flat after the warm-up, latency flat."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from kestrix_e2e import run_tests  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def test_two_minute_soak_passes():
    p = subprocess.run([sys.executable, os.path.join(ROOT, "bench", "soak.py"), "120"], capture_output=True,
                       text=True, timeout=300)
    print(p.stdout, end="", flush=True)
    assert p.returncode == 0, p.stderr[-2000:]
    assert p.stdout.rstrip().endswith("PASS"), p.stdout[-500:]


if __name__ == "__main__":
    run_tests(globals())
