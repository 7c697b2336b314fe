"""What both device sides of the CPU benchmarks share (the driver writing to
Kestrix64's pseudo-terminal and bench/xterm_feed.py inside xterm): a serial
adapter's deliveries and CPU readings of other processes from /proc. Only
the standard library, as xterm_feed.py runs on its own inside xterm."""

import os

CLK_TCK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """utime + stime of the whole process (all its threads, not its
    children): the kernel's total, in clock ticks."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLK_TCK


class CpuMeter:
    """The CPU seconds each named process spends between start() and stop().
    The one doing the measuring is never among them."""

    def __init__(self, pids):
        self.pids = dict(pids)  # name -> pid
        self.first = {}
        self.spent = {}

    def start(self):
        self.first = {name: cpu_seconds(pid) for name, pid in self.pids.items()}

    def stop(self):
        self.spent = {name: cpu_seconds(pid) - self.first[name] for name, pid in self.pids.items()}


class Deliveries:
    """A USB serial adapter hands what the line brought in to the host in
    packets: `chunk` bytes every `interval` seconds (46 bytes every 1 ms for a
    CP210x-like adapter at 460800 baud, 461 bytes every 10 ms for an
    FTDI-like one). None of them means as fast as the reader takes it."""

    def __init__(self, chunk=None, interval=None):
        self.chunk = chunk
        self.interval = interval

    def due(self, elapsed, total):
        """Bytes handed over `elapsed` seconds after the first delivery."""
        if self.chunk is None:
            return total
        return min(total, (int(elapsed / self.interval) + 1) * self.chunk)

    def wait(self, elapsed):
        """Seconds until the next delivery (the longest a writer may sleep)."""
        if self.chunk is None:
            return 0.05
        return self.interval - elapsed % self.interval

    def describe(self):
        if self.chunk is None:
            return "as fast as taken"
        return f"{self.chunk} bytes every {self.interval * 1000:g} ms"
