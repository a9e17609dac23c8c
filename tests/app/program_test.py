"""The program itself, started with a temporary settings folder and runtime folder and no
controller: it holds the single instance, a second start wakes it and ends with status 0, a
termination request ends it with status 0, and with DSU and DSX switched on in its settings file
it answers the independent bridge clients on the configured ports.

Usage: program_test.py PROGRAM ICON_FILE
"""
import json
import os
import pathlib
import queue
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "bridges"))
import bridge_peers  # noqa: E402  (the independent DSU client)

PROGRAM = None
ICON = None


class Program:
    """One run of the program with its output read line by line."""

    def __init__(self, folder, settings=None):
        self.folder = pathlib.Path(folder)
        self.env = dict(os.environ, APPDATA=str(self.folder / "appdata"), XDG_RUNTIME_DIR=str(self.folder / "run"),
                        HOME=str(self.folder), TINDRALE_LOG="info")
        self.env.pop("DISPLAY", None)
        (self.folder / "run").mkdir(mode=0o700, exist_ok=True)  # a runtime folder is the user's alone
        if settings is not None:
            config = self.folder / "appdata" / "Tindrale"
            config.mkdir(parents=True, exist_ok=True)
            (config / "profiles.toml").write_text(settings)
        self.lines = queue.Queue()
        self.proc = subprocess.Popen([PROGRAM], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     text=True)
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        try:
            for line in self.proc.stdout:
                self.lines.put(line.rstrip("\n"))
        except ValueError:  # closed by stop()
            pass
        self.lines.put(None)

    def wait_for(self, text, timeout=20):
        """The first line holding `text`; fails when the output ends or the time runs out."""
        end = time.monotonic() + timeout
        while True:
            left = end - time.monotonic()
            if left <= 0:
                raise AssertionError(f"no line with {text!r}")
            line = self.lines.get(timeout=left)
            if line is None:
                raise AssertionError(f"output ended before {text!r}")
            if text in line:
                return line

    def second_start(self):
        return subprocess.run([PROGRAM], env=self.env, capture_output=True, text=True, timeout=20)

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        code = self.proc.wait(timeout=20)
        self.proc.stdout.close()
        return code


class ProgramTests(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.folder.cleanup()

    def test_single_instance_wake_up_and_quit(self):
        first = Program(self.folder.name)
        try:
            first.wait_for("Main window opened")
            second = first.second_start()
            self.assertEqual(second.returncode, 0)
            self.assertNotIn("Main window opened", second.stdout)
            first.wait_for("Show requested")
        finally:
            code = first.stop()
        self.assertEqual(code, 0)
        run = pathlib.Path(self.folder.name) / "run"
        self.assertFalse((run / "tindrale.sock").exists())
        # The icon for the application id is written byte for byte.
        icon = pathlib.Path(self.folder.name) / "appdata" / "Tindrale" / "icon.ico"
        self.assertEqual(icon.read_bytes(), pathlib.Path(ICON).read_bytes())
        # Once the first instance has ended, the next start is a first instance again.
        again = Program(self.folder.name)
        again.wait_for("Main window opened")
        self.assertEqual(again.stop(), 0)

    def start_with_bridges(self, dsu_port, dsx_port):
        settings = (f"dsu_enabled = true\ndsu_port = {dsu_port}\n"
                    f"dsx_udp_enabled = true\ndsx_udp_port = {dsx_port}\n")
        return Program(self.folder.name, settings)

    def ask_dsx(self, port, payload):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.bind(("127.0.0.1", 0))
            s.settimeout(2)
            s.sendto(payload.encode(), ("127.0.0.1", port))
            data, _ = s.recvfrom(4096)
            return json.loads(data)

    def test_bridges_answer_on_the_configured_ports(self):
        dsu_port, dsx_port = bridge_peers.free_udp_port(), bridge_peers.free_udp_port()
        program = self.start_with_bridges(dsu_port, dsx_port)
        try:
            program.wait_for(f"CemuHook DSU UDP server started addr=127.0.0.1:{dsu_port}")
            program.wait_for(f"DSX UDP mod server started addr=127.0.0.1:{dsx_port}")
            client = bridge_peers.DsuClient(dsu_port)
            try:
                client.send(bridge_peers.dsu_request(bridge_peers.DSU_VERSION))
                reply = client.receive(2)
                bridge_peers.dsu_check(reply, bridge_peers.DSU_VERSION, 22)
                client.send(bridge_peers.dsu_request(bridge_peers.DSU_INFO, bytes([1, 0, 0, 0, 0])))
                info = client.receive(2)
                bridge_peers.dsu_check(info, bridge_peers.DSU_INFO, 32)
                self.assertEqual(info[20:32], bytes(12))  # slot 0, no controller
            finally:
                client.close()
            reply = self.ask_dsx(dsx_port, '{"instructions":[{"type":2,"parameters":[0,255,0,0]}]}')
            self.assertEqual(reply["Status"], "OK")
            self.assertFalse(reply["isControllerConnected"])
            self.assertEqual(reply["BatteryLevel"], 0)
        finally:
            self.assertEqual(program.stop(), 0)

    def test_a_taken_port_is_reported_and_the_other_server_runs(self):
        dsx_port = bridge_peers.free_udp_port()
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as taken:
            taken.bind(("127.0.0.1", 0))
            dsu_port = taken.getsockname()[1]
            program = self.start_with_bridges(dsu_port, dsx_port)
            try:
                line = program.wait_for("Failed to bind CemuHook DSU UDP server")
                self.assertIn(f"port={dsu_port}", line)
                self.assertIn('error="Address already in use"', line)
                program.wait_for(f"DSX UDP mod server started addr=127.0.0.1:{dsx_port}")
                self.assertEqual(self.ask_dsx(dsx_port, "{}")["Status"], "OK")
            finally:
                self.assertEqual(program.stop(), 0)


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    ICON = sys.argv.pop(1)
    unittest.main(verbosity=2)
