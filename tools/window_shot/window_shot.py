#!/usr/bin/env python3
"""Runs a program on a private X server (Xvfb) and writes a screenshot of its window once the
first frame is on the screen, then ends the program. For machines without a display.

usage: window_shot.py OUT.png [--title TITLE] [--wait SECONDS] -- COMMAND [ARGS...]
"""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xshot  # noqa: E402


def main(argv):
    if "--" not in argv or argv.index("--") < 1:
        print(__doc__)
        return 2
    split = argv.index("--")
    options, command = argv[:split], argv[split + 1:]
    out, title, settle = options[0], "Tindrale", 1.0
    i = 1
    while i < len(options):
        if options[i] == "--title" and i + 1 < len(options):
            title = options[i + 1]
            i += 2
        elif options[i] == "--wait" and i + 1 < len(options):
            settle = float(options[i + 1])
            i += 2
        else:
            print(__doc__)
            return 2
    import subprocess
    with tempfile.TemporaryDirectory() as fbdir:
        server = xshot.XServer(fbdir)
        try:
            program = subprocess.Popen(command, env=server.env())
            try:
                if xshot.wait_for_window(server.env(), title, timeout=60) is None:
                    print(f"window_shot: no window titled {title!r} appeared")
                    return 1
                time.sleep(settle)  # the first frame is drawn right after the window maps
                if not xshot.shoot_window(server, title, out):
                    print("window_shot: the window went away")
                    return 1
                print(f"window_shot: wrote {out}")
                return 0
            finally:
                program.terminate()
                try:
                    program.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    program.kill()
        finally:
            server.close()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
