#!/usr/bin/env python3
"""The program's CPU share over 10 s on a private X server, with the window shown and then
hidden to the tray (its close button with work_in_background on). Run by hand:

usage: cpu_share.py TINDRALE ELEMENT_BOXES [SECONDS]
"""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tools/window_shot"))
import xshot  # noqa: E402


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def share(pid, seconds):
    start_cpu, start = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return (cpu_seconds(pid) - start_cpu) / (time.monotonic() - start) * 100


def main():
    binary, tool = sys.argv[1], sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 10.0
    with tempfile.TemporaryDirectory() as work:
        server = xshot.XServer(work)
        try:
            env = server.env(APPDATA=work)
            program = subprocess.Popen([binary], env=env)
            info = xshot.wait_for_window(env, "Tindrale")
            time.sleep(1)
            print(f"shown:  {share(program.pid, seconds):.2f} % of one core")
            x, y, _, _ = xshot.geometry(info)
            close = next(line.split()[1:] for line in subprocess.run([tool, "1560", "940"], capture_output=True,
                                                                    text=True).stdout.splitlines()
                         if line.startswith("win-close"))
            cx, cy = x + float(close[0]) + float(close[2]) / 2, y + float(close[1]) + float(close[3]) / 2
            xshot.x_tool(env, "xdotool", "mousemove", str(int(cx)), str(int(cy)), "click", "1")
            xshot.wait_for_window(env, "Tindrale", viewable=False)
            time.sleep(1)
            print(f"hidden: {share(program.pid, seconds):.2f} % of one core")
            program.terminate()
            program.wait(timeout=20)
        finally:
            server.close()


if __name__ == "__main__":
    main()
