"""The three programs as commands: Kestrix64, kestrix64-render and
kestrix64-demo-board answer --version and --help on standard output with
status 0 without opening a window or starting a board (no display is
given), name an unknown option in one line on standard error with status 2,
and still start with the arguments they take: Qt's own options for
Kestrix64, a link path for the demo board."""

import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
from kestrix_e2e import BIN, DEMO, LAUNCHER, PATIENCE, package_version, program, run_tests, wait_for  # noqa: E402

# Absolute: the programs run in a scratch folder.
KESTRIX, DEMO_BOARD = os.path.abspath(BIN), os.path.abspath(DEMO)
RENDER = os.path.abspath(os.environ.get("KESTRIX_RENDER", os.path.join(os.path.dirname(BIN), "kestrix64-render")))
# The binary and the name it gives itself (the demo board is built as
# demo-device and installed as kestrix64-demo-board).
PROGRAMS = [(KESTRIX, "Kestrix64"), (RENDER, "kestrix64-render"), (DEMO_BOARD, "kestrix64-demo-board")]


def no_display_env(config):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env["XDG_CONFIG_HOME"] = config
    return env


def run(binary, args, config):
    p = subprocess.run(program(binary, *args), capture_output=True, env=no_display_env(config), timeout=PATIENCE,
                       cwd=config)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def test_version_help_and_unknown_options_of_all_three():
    version = package_version()
    with tempfile.TemporaryDirectory(prefix="kestrix-cmdline-") as config:
        for binary, name in PROGRAMS:
            cases = [
                (["--version"], 0, f"{name} {version}\n", ""),
                (["--help"], 0, f"Usage: {name} ", ""),
                (["-h"], 0, f"Usage: {name} ", ""),
                (["--bogus"], 2, "", f"{name}: unknown option '--bogus' (see --help)\n"),
                (["-Z"], 2, "", f"{name}: unknown option '-Z' (see --help)\n"),
            ]
            for args, status, out, err in cases:
                got = run(binary, args, config)
                assert got[0] == status, (name, args, got)
                assert got[1].startswith(out) if out else got[1] == "", (name, args, got)
                assert got[2] == err, (name, args, got)
            # Nothing was started: no settings file written, no link made.
            assert os.listdir(config) == [], (name, os.listdir(config))


def threads(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/task"))
    except OSError:
        return 0


def test_kestrix64_still_takes_qts_options():
    """-platform and -style go to Qt: the program runs (on the offscreen
    platform, without a display) until a quit signal closes it normally,
    which writes its settings file."""
    with tempfile.TemporaryDirectory(prefix="kestrix-qtopts-") as config:
        env = no_display_env(config)
        env["ALSA_CONFIG_PATH"] = "/nonexistent-alsa.conf"
        p = subprocess.Popen(program(KESTRIX, "-platform", "offscreen", "-style=Fusion", "-reverse"), env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            # The window's creation ends by starting the serial and bell
            # threads; the quit signals are handled right after it.
            wait_for(lambda: p.poll() is not None or threads(p.pid) >= 3, what="the window created")
            time.sleep(1)
            assert p.poll() is None, p.communicate()[0]
            if LAUNCHER:
                # Under an emulator a quit signal reaches the handler but not
                # the event loop (see test_signals.py): that the window runs
                # with Qt's options is all this can show there.
                print("NOTE: the quit signal's normal close is not checked under an emulator", flush=True)
                return
            p.send_signal(signal.SIGTERM)
            out = p.communicate(timeout=PATIENCE)[0]
            assert p.returncode == 0, (p.returncode, out)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
        assert os.path.exists(os.path.join(config, "Kestrix64.cfg"))


def test_demo_board_takes_a_link_even_one_that_starts_with_a_dash():
    with tempfile.TemporaryDirectory(prefix="kestrix-demolink-") as work:
        link = "-board"
        assert run(DEMO_BOARD, [link], work)[0] == 2  # an option, unknown
        assert run(DEMO_BOARD, ["a", "b"], work) == (2, "", "kestrix64-demo-board: unexpected argument 'b': one LINK "
                                                        "only (see --help)\n")
        p = subprocess.Popen(program(DEMO_BOARD, "--", link), cwd=work, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            path = os.path.join(work, link)
            wait_for(lambda: os.path.islink(path), what="the demo board's link")
            assert os.readlink(path).startswith("/dev/pts/")
            p.send_signal(signal.SIGTERM)
            p.communicate(timeout=PATIENCE)
            assert p.returncode == 0 and not os.path.lexists(path), p.returncode
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()


if __name__ == "__main__":
    run_tests(globals())
