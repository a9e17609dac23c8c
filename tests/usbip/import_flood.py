"""Imports of a held slot kept in flight against a USB/IP server, and a real import timed meanwhile.

  import_flood.py flood PORT BUS_ID COUNT
      Keeps COUNT import requests of BUS_ID in flight from this process: each connection sends its
      request at once and is replaced as soon as the server answers or closes it. Runs until its
      standard input closes, then prints one JSON line: replies by status and how long they took.

  import_flood.py measure [--count N] [--rounds R] [--bus BUS_ID] [--wrap CMD] USBIP_HOST
      Starts USBIP_HOST (under CMD, e.g. wine, when given), holds slot 1-1, starts the flood above
      of BUS_ID (default the held 1-1) in a separate process and, while it runs, exports a new slot
      R times and times its import, the first request served on it, and a device list. Prints one
      JSON line.
"""
import json
import pathlib
import selectors
import shlex
import socket
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "test_support"))
from host_process import HostProcess  # noqa: E402

OP_REQ_DEVLIST, OP_REQ_IMPORT = 0x8005, 0x8003


def import_request(bus_id):
    return struct.pack(">HHI", 0x0111, OP_REQ_IMPORT, 0) + bus_id.encode().ljust(32, b"\0")


def flood(port, bus_id, count, stop):
    """Keeps `count` imports in flight until `stop` is set; returns the tally."""
    request = import_request(bus_id)
    sel = selectors.DefaultSelector()
    tally = {"refused": 0, "imported": 0, "closed": 0, "connect_failed": 0, "slowest_refusal_ms": 0.0}
    refusal_ms = []

    def open_one():
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setblocking(False)
        s.connect_ex(("127.0.0.1", port))
        # On loopback the connection is usually made at once: the request then goes out with it,
        # before the server can see a silent connection.
        try:
            s.send(request)
        except OSError:
            sel.register(s, selectors.EVENT_WRITE, {"sent": None, "got": b""})
            return
        sel.register(s, selectors.EVENT_READ, {"sent": time.monotonic(), "got": b""})

    for _ in range(count):
        open_one()
    while not stop.is_set():
        for key, events in sel.select(timeout=0.1):
            s, state = key.fileobj, key.data
            if state["sent"] is None:
                try:
                    s.send(request)
                except OSError:
                    tally["connect_failed"] += 1
                    sel.unregister(s)
                    s.close()
                    open_one()
                    continue
                state["sent"] = time.monotonic()
                sel.modify(s, selectors.EVENT_READ, state)
                continue
            try:
                chunk = s.recv(512)
            except OSError:
                chunk = b""
            state["got"] += chunk
            if chunk and len(state["got"]) < 8:
                continue
            if len(state["got"]) >= 8:
                status = struct.unpack(">I", state["got"][4:8])[0]
                if status == 0:
                    tally["imported"] += 1
                else:
                    tally["refused"] += 1
                    refusal_ms.append((time.monotonic() - state["sent"]) * 1000)
            else:
                tally["closed"] += 1
            sel.unregister(s)
            s.close()
            open_one()
    for key in list(sel.get_map().values()):
        key.fileobj.close()
    if refusal_ms:
        refusal_ms.sort()
        tally["slowest_refusal_ms"] = round(refusal_ms[-1], 1)
        tally["median_refusal_ms"] = round(refusal_ms[len(refusal_ms) // 2], 1)
        tally["refused_past_250_ms"] = sum(1 for ms in refusal_ms if ms > 250)
    return tally


def recv_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            break
        data += chunk
    return data


def timed_import(port, bus_id):
    """Seconds until the import is answered and until a device descriptor request is served."""
    start = time.monotonic()
    sock = socket.create_connection(("127.0.0.1", port), timeout=120)
    sock.sendall(import_request(bus_id))
    reply = recv_exact(sock, 320)
    answered = time.monotonic() - start
    if len(reply) != 320 or struct.unpack(">I", reply[4:8])[0] != 0:
        sock.close()
        return answered, None
    header = struct.pack(">IIIIIIIiiI", 1, 1, 0x10001, 1, 0, 0, 18, 0, 0, 0) + bytes.fromhex("8006000100001200")
    sock.sendall(header)
    served = recv_exact(sock, 48 + 18)
    sock.close()
    return answered, (time.monotonic() - start if len(served) == 66 else None)


def timed_device_list(port):
    start = time.monotonic()
    sock = socket.create_connection(("127.0.0.1", port), timeout=120)
    sock.sendall(struct.pack(">HHI", 0x0111, OP_REQ_DEVLIST, 0))
    head = recv_exact(sock, 12)
    sock.close()
    return time.monotonic() - start if len(head) == 12 else None


def start_flood(port, bus_id, count):
    return subprocess.Popen([sys.executable, __file__, "flood", str(port), bus_id, str(count)],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)


def end_flood(proc):
    out, _ = proc.communicate(timeout=60)
    return json.loads(out)


def measure(host_cmd, count, rounds, flood_bus_id):
    host = HostProcess(host_cmd, close_timeout=60)
    try:
        port = host.ask("dualsense")["port"]
        host.ask("export HOLDER")
        holder = socket.create_connection(("127.0.0.1", port), timeout=30)
        holder.sendall(import_request("1-1"))
        assert len(recv_exact(holder, 320)) == 320
        flooder = start_flood(port, flood_bus_id, count)
        time.sleep(3)  # the flood reaches its count
        samples = []
        for _ in range(rounds):
            bus_id = host.ask("export REAL")["bus_id"]
            answered, served = timed_import(port, bus_id)
            samples.append({"import_s": round(answered, 3), "served_s": served and round(served, 3),
                            "device_list_s": round(timed_device_list(port) or -1, 3)})
            time.sleep(0.5)
        tally = end_flood(flooder)
        holder.close()
        worst = max(s["served_s"] or 1e9 for s in samples)
        return {"in_flight": count, "rounds": samples, "worst_served_s": worst, "flood": tally}
    finally:
        host.close()


def main(argv):
    if argv[1] == "flood":
        stop = threading.Event()
        result = {}
        worker = threading.Thread(target=lambda: result.update(flood(int(argv[2]), argv[3], int(argv[4]), stop)))
        worker.start()
        sys.stdin.read()
        stop.set()
        worker.join()
        print(json.dumps(result), flush=True)
        return 0
    args = argv[2:]
    count, rounds, wrap, flood_bus_id = 4000, 10, [], "1-1"
    while args[0].startswith("--"):
        if args[0] == "--count":
            count = int(args[1])
        elif args[0] == "--rounds":
            rounds = int(args[1])
        elif args[0] == "--bus":
            flood_bus_id = args[1]
        elif args[0] == "--wrap":
            wrap = shlex.split(args[1])
        args = args[2:]
    print(json.dumps(measure(wrap + [args[0]], count, rounds, flood_bus_id)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
