#!/usr/bin/env python3
"""Runs a command against a private PulseAudio daemon that this script starts and stops.

The daemon loads only the modules given with --module (plus its unix socket), keeps its state in
a temporary folder and is reached through PULSE_SERVER. Exit status: the command's, or 77 when no
daemon could be started (the test is then reported as skipped)."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77


def wait_ready(env, deadline):
    while time.monotonic() < deadline:
        if subprocess.run(["pactl", "info"], env=env, capture_output=True, timeout=5).returncode == 0:
            return True
        time.sleep(0.05)
    return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--module", action="append", default=[])
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not shutil.which("pulseaudio") or not shutil.which("pactl"):
        print("pulseaudio or pactl missing", file=sys.stderr)
        return SKIP

    with tempfile.TemporaryDirectory(prefix="tindrale-pulse-") as root:
        socket = os.path.join(root, "native")
        env = dict(os.environ, HOME=root, XDG_RUNTIME_DIR=root, PULSE_RUNTIME_PATH=os.path.join(root, "runtime"),
                   PULSE_SERVER="unix:" + socket)
        daemon_args = ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                       "--disable-shm=yes", "--load=module-native-protocol-unix socket=%s auth-anonymous=1" % socket]
        daemon_args += ["--load=" + m for m in args.module]
        daemon = subprocess.Popen(daemon_args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            if not wait_ready(env, time.monotonic() + 10):
                print("PulseAudio did not start: %s" % daemon.stderr.read1(4096).decode(errors="replace")
                      if daemon.poll() is not None else "PulseAudio did not answer", file=sys.stderr)
                return SKIP
            return subprocess.run(command, env=env, timeout=120).returncode
        finally:
            daemon.terminate()
            try:
                daemon.wait(timeout=5)
            except subprocess.TimeoutExpired:
                daemon.kill()
                daemon.wait(timeout=5)


if __name__ == "__main__":
    sys.exit(main())
