"""Throughput of the real kestrix64-render on 20 MiB of scrolling lines: the
program started as a command on a file, writing the PNG, the text and the
cursor. Beside it, in the same run, the receive path's own rate on the same
bytes in one process (bench_render's ReceivePath: DispatchReceivedByte from
memory), each tool run followed by a run of it; and the tool's fixed cost,
a run on an empty file (the start of Qt and the fonts, a blank PNG).

    python3 bench/render_throughput.py [runs]     # default 5

Needs build/kestrix64-render and build/bench/bench_render (or KESTRIX_RENDER
and KESTRIX_BENCH_RENDER). Rates are MB/s with MB = 2^20 bytes, from CPU time
(user + system) and from wall-clock time. Exits 1 when the command's rate
without its fixed cost is below the receive path's, or its whole rate below
5 MB/s."""

import json
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RENDER = os.environ.get("KESTRIX_RENDER", os.path.join(ROOT, "build", "kestrix64-render"))
BENCH = os.environ.get("KESTRIX_BENCH_RENDER", os.path.join(ROOT, "build", "bench", "bench_render"))
MIB = 1 << 20
FLOOR = 5.0


def children_cpu():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def run_tool(stream_path, folder):
    """One run: (CPU seconds, wall seconds)."""
    png = os.path.join(folder, "screen.png")
    cpu0, wall0 = children_cpu(), time.monotonic()
    p = subprocess.run([RENDER, "-o", png, "--text", "--cursor", stream_path], capture_output=True,
                       env={k: v for k, v in os.environ.items() if k != "DISPLAY"})
    wall, cpu = time.monotonic() - wall0, children_cpu() - cpu0
    if p.returncode != 0 or p.stderr:
        sys.exit(f"kestrix64-render failed ({p.returncode}): {p.stderr.decode(errors='replace')}")
    return cpu, wall


def receive_path_rate():
    """One pass of the stream through the receive path in bench_render: MB/s
    of CPU time."""
    p = subprocess.run([BENCH, "--benchmark_filter=ReceivePath", "--benchmark_format=json",
                        "--benchmark_repetitions=1"], capture_output=True, text=True, check=True)
    return json.loads(p.stdout)["benchmarks"][0]["bytes_per_second"] / MIB


def main():
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    for binary in (RENDER, BENCH):
        if not os.access(binary, os.X_OK):
            sys.exit(f"{binary} not found: cmake --build build --target kestrix64-render bench_render")
    scratch = "/dev/shm" if os.path.isdir("/dev/shm") else None
    with tempfile.TemporaryDirectory(dir=scratch, prefix="kestrix-render-bench-") as folder:
        stream_path, empty_path = os.path.join(folder, "lines.bin"), os.path.join(folder, "empty.bin")
        subprocess.run([BENCH, "--write-stream", stream_path], check=True)
        open(empty_path, "wb").close()
        size = os.path.getsize(stream_path)
        # Interleaved, so that the load of the shared machine weighs on all.
        start, timed, reference = [], [], []
        for _ in range(runs):
            start.append(run_tool(empty_path, folder))
            timed.append(run_tool(stream_path, folder))
            reference.append(receive_path_rate())

    cpu, wall = statistics.median(c for c, _ in timed), statistics.median(w for _, w in timed)
    start_cpu, start_wall = statistics.median(c for c, _ in start), statistics.median(w for _, w in start)
    reference = statistics.median(reference)
    mib = size / MIB
    whole, streaming = mib / cpu, mib / (cpu - start_cpu)
    print(f"stream: {mib:.0f} MiB of scrolling lines, {runs} runs (medians)")
    print(f"kestrix64-render, whole command:  {cpu:.2f} s CPU, {wall:.2f} s wall -> {whole:.1f} MB/s CPU, "
          f"{mib / wall:.1f} MB/s wall")
    print(f"kestrix64-render, empty input:    {start_cpu:.3f} s CPU, {start_wall:.3f} s wall (start, blank PNG)")
    print(f"kestrix64-render without that:    {streaming:.1f} MB/s CPU")
    print(f"receive path in one process:      {reference:.1f} MB/s CPU (bench_render ReceivePath, same bytes)")
    print(f"without the fixed cost / receive path: {streaming / reference:.2f}; whole / receive path: "
          f"{whole / reference:.2f}")
    if streaming < reference or whole < FLOOR:
        print(f"BELOW: the command must keep the receive path's rate and reach {FLOOR} MB/s")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
