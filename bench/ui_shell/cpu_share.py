#!/usr/bin/env python3
"""The program's CPU share on a private X server, with the window shown and then hidden to the tray
(its close button with work_in_background on), each over SECONDS (10 by default). Run by hand:

usage: cpu_share.py TINDRALE ELEMENT_BOXES [SECONDS]

TINDRALE is the program to measure, ELEMENT_BOXES the test tool that prints the window's element
boxes (it finds the close button). The share is the threads' run time in nanoseconds
(/proc/PID/task/*/schedstat), not the clock-tick utime/stime, which at 0.05 % over a minute is a
handful of 10 ms ticks. Beside it, each thread's run time and wake-ups per second (context
switches, voluntary and forced), so a reader sees which thread wakes and what it costs, and the
same figures for a process that only wakes every 250 ms with as much memory resident as the
program, measured over the same seconds. That is what a wake alone costs on this machine: on a
virtual machine it can be most of the figure, and it grows with the resident size (switching
to a larger address space costs more), so the program's own work is the difference.
"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tools/window_shot"))
import xshot  # noqa: E402


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except (FileNotFoundError, ProcessLookupError):
        return None  # the thread ended between listing and reading


def threads(pid):
    """{tid: (name, run ns, voluntary switches, forced switches)} of the threads alive now."""
    found = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        base = f"/proc/{pid}/task/{tid}"
        name, schedstat, status = read(f"{base}/comm"), read(f"{base}/schedstat"), read(f"{base}/status")
        if name is None or schedstat is None or status is None:
            continue
        switches = dict(line.split(":", 1) for line in status.splitlines() if "ctxt_switches" in line)
        found[int(tid)] = (name.strip(), int(schedstat.split()[0]), int(switches["voluntary_ctxt_switches"]),
                           int(switches["nonvoluntary_ctxt_switches"]))
    return found


def resident_mib(pid):
    status = read(f"/proc/{pid}/status") or ""
    kib = next((int(line.split()[1]) for line in status.splitlines() if line.startswith("VmRSS:")), 0)
    return kib / 1024


REFERENCE = """
import sys, time
own = next(int(line.split()[1]) for line in open("/proc/self/status") if line.startswith("VmRSS:")) * 1024
memory = bytearray(max(int(float(sys.argv[1]) * 1024 * 1024) - own, 0))
for i in range(0, len(memory), 4096):
    memory[i] = 1
print(flush=True)
while True:
    time.sleep(0.25)
"""


def start_reference(mib):
    """A process that keeps about `mib` resident and wakes every 250 ms, once it has filled it."""
    process = subprocess.Popen([sys.executable, "-c", REFERENCE, str(mib)], stdout=subprocess.PIPE)
    process.stdout.readline()
    return process


def measure(label, pid, seconds, reference):
    before, start, reference_before = threads(pid), time.monotonic(), threads(reference)
    time.sleep(seconds)
    after, elapsed, reference_after = threads(pid), time.monotonic() - start, threads(reference)
    # A thread started during the window counts from zero; one that ended is lost (the idle
    # program starts none, and the per-thread table shows when that assumption breaks).
    by_name = {}
    for tid, (name, ns, vol, forced) in after.items():
        _, ns0, vol0, forced0 = before.get(tid, (name, 0, 0, 0))
        row = by_name.setdefault(name, [0, 0, 0, 0])
        row[0] += 1
        row[1] += ns - ns0
        row[2] += vol - vol0
        row[3] += forced - forced0
    total_ns = sum(row[1] for row in by_name.values())
    gone = len(set(before) - set(after))
    load = os.getloadavg()
    print(f"{label}: {total_ns / 1e9 / elapsed * 100:.4f} % of one core over {elapsed:.1f} s "
          f"({total_ns / 1e6:.2f} ms run, {resident_mib(pid):.1f} MiB resident), "
          f"load average {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}"
          + (f", {gone} thread(s) ended meanwhile" if gone else ""))
    print(f"  {'thread':<16} {'n':>2} {'run ms':>9} {'wakes/s':>8} {'forced/s':>8} {'us/wake':>8}")
    for name, (count, ns, vol, forced) in sorted(by_name.items(), key=lambda item: -item[1][1]):
        wakes = vol + forced
        per_wake = f"{ns / 1e3 / wakes:8.1f}" if wakes else f"{'-':>8}"
        print(f"  {name:<16} {count:>2} {ns / 1e6:9.3f} {vol / elapsed:8.2f} {forced / elapsed:8.2f} {per_wake}")
    _, ns0, vol0, forced0 = reference_before[reference]
    _, ns, vol, forced = reference_after[reference]
    wakes = vol + forced - vol0 - forced0
    print(f"  reference, a process that only wakes every 250 ms: {(ns - ns0) / 1e9 / elapsed * 100:.4f} %, "
          f"{(ns - ns0) / 1e3 / max(wakes, 1):.1f} us per wake, {resident_mib(reference):.1f} MiB resident")


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    binary, tool = sys.argv[1], sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 10.0
    with tempfile.TemporaryDirectory() as work:
        server = xshot.XServer(work)
        reference = None
        try:
            env = server.env(APPDATA=work)
            program = subprocess.Popen([binary], env=env)
            info = xshot.wait_for_window(env, "Tindrale")
            time.sleep(1)
            reference = start_reference(resident_mib(program.pid))
            measure("shown", program.pid, seconds, reference.pid)
            x, y, _, _ = xshot.geometry(info)
            close = next(line.split()[1:] for line in subprocess.run([tool, "1560", "940"], capture_output=True,
                                                                    text=True).stdout.splitlines()
                         if line.startswith("win-close"))
            cx, cy = x + float(close[0]) + float(close[2]) / 2, y + float(close[1]) + float(close[3]) / 2
            xshot.x_tool(env, "xdotool", "mousemove", str(int(cx)), str(int(cy)), "click", "1")
            xshot.wait_for_window(env, "Tindrale", viewable=False)
            time.sleep(1)
            measure("hidden", program.pid, seconds, reference.pid)
            program.terminate()
            program.wait(timeout=20)
        finally:
            if reference:
                reference.kill()
            server.close()


if __name__ == "__main__":
    main()
