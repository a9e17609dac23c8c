"""Floods of connections against a USB/IP server, and real imports and device lists timed meanwhile.

  import_flood.py flood PORT BUS_ID COUNT
      Keeps COUNT import requests of BUS_ID in flight from this process: each connection sends its
      request at once and is replaced as soon as the server answers or closes it. Runs until its
      standard input closes, then prints one JSON line: replies by status and how long they took.

  import_flood.py measure [--count N] [--rounds R] [--bus BUS_ID] [--wrap CMD] USBIP_HOST
      Starts USBIP_HOST (under CMD, e.g. wine, when given), holds slot 1-1, starts the flood above
      of BUS_ID (default the held 1-1) in a separate process and, while it runs, exports a new slot
      R times and times its import, the first request served on it, and a device list. Prints one
      JSON line.

  import_flood.py silent PORT RATE
      Opens RATE connections a second from this process and keeps each open, sending nothing, until
      the server ends it. Runs until its standard input closes, then prints one JSON line.

  import_flood.py measure-silent [--rates R1,R2,..] [--seconds S] [--samples N] [--limit SECONDS]
                                 [--wrap CMD] USBIP_HOST
      For each rate (default 400,1000,3000), starts USBIP_HOST (under CMD when given) and the silent
      flood above in a separate process for S seconds (default 30). Meanwhile, at N random moments
      each (default 20), a newly exported slot is imported and a device list asked for, each timed
      from the connect; the listen queue (`ss -lnt`) and the server's threads are sampled. Prints one
      JSON line per rate: how many answers came within LIMIT seconds (default 1), the slowest, the
      longest listen queue and the most threads.
"""
import json
import os
import pathlib
import random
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


# The flood's own descriptors stay below the usual limit of open files; connections past it are
# not opened and counted instead.
SILENT_MOST_OPEN = 15000


def silent_flood(port, rate, stop):
    """Opens `rate` silent connections a second until `stop` is set; returns the tally."""
    sel = selectors.DefaultSelector()
    tally = {"opened": 0, "connected": 0, "ended_by_server": 0, "connect_failed": 0, "not_opened": 0,
             "most_open": 0}
    start = time.monotonic()
    while not stop.is_set():
        due = int((time.monotonic() - start) * rate) - tally["opened"] - tally["not_opened"]
        for _ in range(due):
            if len(sel.get_map()) >= SILENT_MOST_OPEN:
                tally["not_opened"] += 1
                continue
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.setblocking(False)
            s.connect_ex(("127.0.0.1", port))
            sel.register(s, selectors.EVENT_WRITE, "connecting")
            tally["opened"] += 1
        tally["most_open"] = max(tally["most_open"], len(sel.get_map()))
        for key, _ in sel.select(timeout=0.001):
            s = key.fileobj
            if key.data == "connecting":
                if s.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) == 0:
                    tally["connected"] += 1
                    sel.modify(s, selectors.EVENT_READ, "open")
                    continue
                tally["connect_failed"] += 1
            else:
                tally["ended_by_server"] += 1
            sel.unregister(s)
            s.close()
    for key in list(sel.get_map().values()):
        key.fileobj.close()
    tally["seconds"] = round(time.monotonic() - start, 1)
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


def start_flood(*command):
    """This script's `flood` or `silent` command in a process of its own."""
    return subprocess.Popen([sys.executable, __file__, *map(str, command)],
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
        flooder = start_flood("flood", port, flood_bus_id, count)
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


def listen_queue(port):
    """The listener's accept queue and its length limit, from `ss -lnt`."""
    out = subprocess.run(["ss", "-lntH", f"sport = :{port}"], capture_output=True, text=True).stdout.split()
    return (int(out[1]), int(out[2])) if len(out) > 2 else (0, None)


def thread_count(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/task"))
    except OSError:
        return 0


def timed_at(moments, start, action, results):
    """Runs `action` at each moment (seconds after `start`), or when the one before has ended; a
    connection the server drops counts as no answer."""
    for at in moments:
        time.sleep(max(0.0, start + at - time.monotonic()))
        try:
            results.append(action())
        except OSError:
            results.append(None)


def measure_silent(host_cmd, rate, seconds, samples, limit):
    host = HostProcess(host_cmd, close_timeout=60)
    try:
        port = host.ask("dualsense")["port"]
        flooder = start_flood("silent", port, rate)
        start = time.monotonic()
        imports, lists = [], []

        def fresh_import():
            return timed_import(port, host.ask("export REAL")["bus_id"])[1]

        moments = [sorted(random.uniform(1, seconds - 1) for _ in range(samples)) for _ in range(2)]
        workers = [threading.Thread(target=timed_at, args=(moments[0], start, fresh_import, imports)),
                   threading.Thread(target=timed_at, args=(moments[1], start, lambda: timed_device_list(port), lists))]
        for w in workers:
            w.start()
        most_queued, backlog, most_threads = 0, None, 0
        while time.monotonic() - start < seconds:
            queued, backlog = listen_queue(port)
            most_queued = max(most_queued, queued)
            # Under Wine the server's threads are those of the process that wine became.
            most_threads = max(most_threads, thread_count(host.proc.pid))
            time.sleep(0.2)
        tally = end_flood(flooder)
        for w in workers:
            w.join()

        def summary(times):
            answered = [t for t in times if t is not None]
            return {"within_limit": sum(1 for t in answered if t <= limit), "of": len(times),
                    "slowest_s": round(max(answered), 3) if len(answered) == len(times) else None,
                    "median_s": round(sorted(answered)[len(answered) // 2], 4) if answered else None}

        return {"rate": rate, "seconds": seconds, "limit_s": limit, "imports": summary(imports),
                "device_lists": summary(lists), "most_listen_queue": most_queued, "listen_backlog": backlog,
                "ended_per_s": round(tally["ended_by_server"] / tally["seconds"]),
                "most_server_threads": most_threads, "flood": tally}
    finally:
        host.close()


def options(args, defaults):
    """Reads leading --name value pairs into a copy of `defaults`; returns it and the rest."""
    values = dict(defaults)
    while args and args[0].startswith("--"):
        name = args[0][2:]
        if name not in values:
            raise SystemExit(f"unknown option --{name}")
        values[name] = args[1]
        args = args[2:]
    return values, args


def run_until_stdin_closes(body):
    stop = threading.Event()
    result = {}
    worker = threading.Thread(target=lambda: result.update(body(stop)))
    worker.start()
    sys.stdin.read()
    stop.set()
    worker.join()
    print(json.dumps(result), flush=True)


def main(argv):
    command, args = argv[1], argv[2:]
    if command == "flood":
        run_until_stdin_closes(lambda stop: flood(int(args[0]), args[1], int(args[2]), stop))
    elif command == "silent":
        run_until_stdin_closes(lambda stop: silent_flood(int(args[0]), int(args[1]), stop))
    elif command == "measure":
        o, rest = options(args, {"count": "4000", "rounds": "10", "bus": "1-1", "wrap": ""})
        print(json.dumps(measure(shlex.split(o["wrap"]) + [rest[0]], int(o["count"]), int(o["rounds"]), o["bus"])))
    elif command == "measure-silent":
        o, rest = options(args, {"rates": "400,1000,3000", "seconds": "30", "samples": "20", "limit": "1",
                                 "wrap": ""})
        for rate in o["rates"].split(","):
            print(json.dumps(measure_silent(shlex.split(o["wrap"]) + [rest[0]], int(rate), float(o["seconds"]),
                                            int(o["samples"]), float(o["limit"]))), flush=True)
    else:
        raise SystemExit(f"unknown command {command}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
