"""Independent peers of the DSU motion server and the DSX mod server.

The DSU client follows the public CemuHook protocol description (little-endian fields, zlib
CRC-32 over the message with its CRC field zeroed); the DSX sender writes the mods' JSON
instructions by hand. Both talk to bridge_host over 127.0.0.1 only.
"""
import json
import multiprocessing
import pathlib
import random
import select
import socket
import statistics
import struct
import sys
import time
import unittest
import zlib

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "test_support"))
from host_process import HostProcess  # noqa: E402

HOST = None  # path of bridge_host, from the command line

DSU_VERSION = 0x100000
DSU_INFO = 0x100001
DSU_PAD = 0x100002


def _ephemeral_ports_start():
    try:
        return int(pathlib.Path("/proc/sys/net/ipv4/ip_local_port_range").read_text().split()[0])
    except (OSError, ValueError, IndexError):
        return 32768


def free_udp_port():
    """A UDP port that is free on 127.0.0.1 now, for a server under test to bind next.

    It is chosen below the range the system hands out for port 0: tests running beside this one
    bind many sockets to port 0 (the flood below binds 1,000), and one of them could otherwise
    take the port between this check and the server's own bind."""
    end = _ephemeral_ports_start()
    chooser = random.SystemRandom()
    for _ in range(1000):
        port = chooser.randrange(max(1024, end - 10000), end)
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
            return port
    raise RuntimeError("no free UDP port below the ephemeral range")




# --- DSU client -------------------------------------------------------------------------------

def dsu_request(msg_type, payload=b"", client_id=0xC0FFEE, crc_fix=True):
    body = struct.pack("<I", msg_type) + payload
    header = b"DSUC" + struct.pack("<HHII", 1001, len(body), 0, client_id)
    packet = bytearray(header + body)
    if crc_fix:
        struct.pack_into("<I", packet, 8, zlib.crc32(bytes(packet)) & 0xFFFFFFFF)
    return bytes(packet)


def dsu_check(message, expected_type, expected_size):
    assert len(message) == expected_size, len(message)
    magic, version, length, crc, server_id, msg_type = struct.unpack_from("<4sHHIII", message)
    assert magic == b"DSUS", magic
    assert version == 1001
    assert length == expected_size - 16
    zeroed = bytearray(message)
    struct.pack_into("<I", zeroed, 8, 0)
    assert zlib.crc32(bytes(zeroed)) & 0xFFFFFFFF == crc, "bad CRC"
    assert server_id == 0x4B565831
    assert msg_type == expected_type, hex(msg_type)


def parse_pad(message):
    dsu_check(message, DSU_PAD, 100)
    fields = struct.unpack_from("<BBBB6sBBI", message, 20)
    slot, state, model, connection, mac, battery, active, counter = fields
    buttons1, buttons2, ps, touch_click = struct.unpack_from("<BBBB", message, 36)
    lx, ly, rx, ry = struct.unpack_from("<BBBB", message, 40)
    analog = struct.unpack_from("<12B", message, 44)
    t1 = struct.unpack_from("<BBHH", message, 56)
    t2 = struct.unpack_from("<BBHH", message, 62)
    (timestamp,) = struct.unpack_from("<Q", message, 68)
    motion = struct.unpack_from("<6f", message, 76)
    return dict(slot=slot, state=state, model=model, connection=connection, mac=mac, battery=battery,
                active=active, counter=counter, buttons1=buttons1, buttons2=buttons2, ps=ps,
                touch_click=touch_click, sticks=(lx, ly, rx, ry), analog=analog, touch1=t1, touch2=t2,
                timestamp=timestamp, motion=motion)


class DsuClient:
    def __init__(self, port):
        self.port = port
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))

    def send(self, data):
        self.sock.sendto(data, ("127.0.0.1", self.port))

    def receive(self, timeout):
        self.sock.settimeout(timeout)
        try:
            data, _ = self.sock.recvfrom(2048)
            return data
        except socket.timeout:
            return None

    def subscribe_all(self):
        self.send(dsu_request(DSU_PAD, bytes([0, 0]) + bytes(6)))

    def close(self):
        self.sock.close()


# The server answers controller-information requests at most this many times a second across all
# senders (16 senders with 8 each, and 8 shared by all others); each request has up to 4 replies.
INFO_REQUESTS_PER_SECOND_ALL_SENDERS = 16 * 8 + 8
FOUR_SLOT_INFO_REQUEST = dsu_request(DSU_INFO, struct.pack("<i", 4) + bytes([0, 1, 2, 3]))


def flood_info_requests(port, ports, per_second, max_seconds, started, stop, report):
    """A hostile local process: valid four-slot information requests from `ports` sockets in turn,
    `per_second` in all (None: as fast as it can), until told to stop or `max_seconds` have passed.
    Reports (distinct source ports, sent, replies received, seconds)."""
    import resource
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < ports + 64:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, ports + 64), hard))
    sockets = []
    sent = replies = 0
    try:
        for _ in range(ports):
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            sockets.append(s)
            s.bind(("127.0.0.1", 0))
            s.setblocking(False)
        source_ports = {s.getsockname()[1] for s in sockets}
        start = time.monotonic()
        while time.monotonic() - start < max_seconds and not stop.is_set():
            if per_second is not None:
                time.sleep(max(0.0, start + sent / per_second - time.monotonic()))
            for s in sockets:
                try:
                    s.sendto(FOUR_SLOT_INFO_REQUEST, ("127.0.0.1", port))
                    sent += 1
                except BlockingIOError:
                    pass
            started.set()
            for s in sockets:
                while True:
                    try:
                        s.recv(2048)
                        replies += 1
                    except BlockingIOError:
                        break
        report.put((len(source_ports), sent, replies, time.monotonic() - start))
    finally:
        for s in sockets:
            s.close()


class DsuTests(unittest.TestCase):
    def setUp(self):
        self.host = HostProcess(HOST)
        self.port = free_udp_port()
        self.host.ask("controllers 1")
        self.assertTrue(self.host.ask(f"start-dsu {self.port}")["ok"])
        status = self.host.ask("status dsu")
        self.assertTrue(status["running"])
        self.assertIsNone(status["last_error"])
        self.client = DsuClient(self.port)

    def tearDown(self):
        self.client.close()
        self.host.close()

    def test_version_and_controller_information(self):
        self.client.send(dsu_request(DSU_VERSION))
        reply = self.client.receive(2)
        dsu_check(reply, DSU_VERSION, 22)
        self.assertEqual(struct.unpack_from("<H", reply, 20)[0], 1001)

        self.client.send(dsu_request(DSU_INFO, struct.pack("<i", 3) + bytes([0, 1, 7])))
        replies = [self.client.receive(2) for _ in range(3)]
        for r in replies:
            dsu_check(r, DSU_INFO, 32)
        slot0, slot1, slot7 = replies
        self.assertEqual(slot0[20:32], bytes([0, 2, 2, 1, 0x10, 0x20, 0x30, 0x40, 0x50, 0, 4, 0]))
        self.assertEqual(slot1[20:32], bytes([1]) + bytes(11))
        self.assertEqual(slot7[20:32], bytes([7]) + bytes(11))

    def test_malformed_requests_get_no_reply(self):
        good = dsu_request(DSU_VERSION)
        bad_crc = bytearray(good)
        bad_crc[8] ^= 0xFF
        short_length = bytearray(good)
        struct.pack_into("<H", short_length, 6, 3)
        struct.pack_into("<I", short_length, 8, 0)
        struct.pack_into("<I", short_length, 8, zlib.crc32(bytes(short_length[:19])) & 0xFFFFFFFF)
        for datagram in (good[:19], bytes(bad_crc), bytes(short_length), b"DSUC" + bytes(300)):
            self.client.send(datagram)
        self.assertIsNone(self.client.receive(0.3))

    def test_pad_data_stream_and_expiry(self):
        self.host.ask("sticks 10 0 200 255")
        self.client.subscribe_all()
        start = time.monotonic()
        messages = []
        while time.monotonic() - start < 0.6:
            data = self.client.receive(1)
            self.assertIsNotNone(data)
            messages.append((time.monotonic(), parse_pad(data)))
        self.assertGreater(len(messages), 50)
        first = messages[0][1]
        self.assertEqual((first["slot"], first["state"], first["model"], first["connection"]), (0, 2, 2, 1))
        self.assertEqual(first["mac"], bytes([0x10, 0x20, 0x30, 0x40, 0x50, 0]))
        self.assertEqual(first["battery"], 4)
        self.assertEqual(first["active"], 1)
        self.assertEqual(first["buttons1"], 0x20)  # d-pad right (hat 2)
        self.assertEqual(first["buttons2"], 0x01 | 0x04 | 0x40)  # L2 by value, L1, cross
        self.assertEqual(first["sticks"], (10, 255, 200, 0))
        # Analog d-pad left/down/right/up, face buttons square/cross/circle/triangle, R1, L1, R2, L2.
        self.assertEqual(first["analog"], (0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 3, 200))
        self.assertEqual(first["touch1"], (1, 9, 1000, 500))
        self.assertEqual(first["touch2"], (0, 0, 0, 0))
        self.assertEqual(first["motion"], (-0.25, 1.0, -0.125, 10.5, -3.0, 0.0))
        self.assertLess(abs(first["timestamp"] / 1e6 - time.time()), 5)

        counters = [m["counter"] for _, m in messages]
        self.assertEqual(counters, list(range(counters[0], counters[0] + len(counters))))
        intervals = [b[0] - a[0] for a, b in zip(messages, messages[1:])]
        median_ms = statistics.median(intervals) * 1000
        self.assertTrue(3 <= median_ms <= 8, f"median interval {median_ms:.2f} ms")
        self.assertEqual(self.host.ask("status dsu")["count"], 1)

        # No further requests: the stream ends about 5 s after the last one.
        last = None
        while True:
            data = self.client.receive(1.5)
            if data is None:
                break
            last = time.monotonic()
        silent_after = last - start
        self.assertTrue(4.5 <= silent_after <= 5.6, f"stream ended {silent_after:.2f} s after the request")
        self.assertEqual(self.host.ask("status dsu")["count"], 0)

    def test_flood_keeps_memory_and_serves_a_good_client(self):
        baseline = self.host.ask("rss")["kib"]
        senders = [socket.socket(socket.AF_INET, socket.SOCK_DGRAM) for _ in range(100)]
        junk = [b"", b"DSUC", b"DSUC" + bytes(40), dsu_request(DSU_PAD, bytes(8), crc_fix=False), bytes(1000)]
        try:
            deadline = time.monotonic() + 3
            sent = 0
            for round_ in range(20):
                for i, s in enumerate(senders):
                    s.sendto(junk[(i + round_) % len(junk)], ("127.0.0.1", self.port))
                    s.sendto(dsu_request(DSU_PAD, bytes([0, 0]) + bytes(6)), ("127.0.0.1", self.port))
                    sent += 2
                if time.monotonic() > deadline:
                    break
            # The flood may still fill the server's queue: keep asking, as a real client does.
            received = 0
            start = time.monotonic()
            next_request = start
            while time.monotonic() - start < 1.0:
                if time.monotonic() >= next_request:
                    self.client.subscribe_all()
                    next_request += 0.1
                data = self.client.receive(0.05)
                if data is not None and len(data) == 100:
                    received += 1
            self.assertGreater(received, 20)
            self.assertLessEqual(self.host.ask("status dsu")["count"], 64)
            self.assertLess(self.host.ask("rss")["kib"] - baseline, 16 * 1024)
        finally:
            for s in senders:
                s.close()

    @staticmethod
    def pad_packets_within(client, seconds, until_first=False):
        """Pad-data messages `client` receives in `seconds`, asking again twice a second as a client
        does; with `until_first`, it stops at the first."""
        received = 0
        start = time.monotonic()
        next_request = start
        while time.monotonic() - start < seconds and not (until_first and received):
            if time.monotonic() >= next_request:
                client.subscribe_all()
                next_request += 0.5
            data = client.receive(0.05)
            if data is not None and len(data) == 100:
                received += 1
        return received

    @staticmethod
    def serve(subscriber, asker, seconds):
        """For `seconds`, `subscriber` asks for pad data twice a second and `asker` for the four
        slots' information four times a second. Gives (pad packets, information requests sent,
        information replies received)."""
        pads = asked = answers = 0
        start = time.monotonic()
        next_subscription = next_question = start
        while (now := time.monotonic()) - start < seconds:
            if now >= next_subscription:
                subscriber.subscribe_all()
                next_subscription += 0.5
            if now >= next_question:
                asker.send(FOUR_SLOT_INFO_REQUEST)
                asked += 1
                next_question += 0.25
            ready, _, _ = select.select([subscriber.sock, asker.sock], [], [], 0.01)
            for sock in ready:
                data = sock.recv(2048)
                if sock is subscriber.sock and len(data) == 100:
                    pads += 1
                elif sock is asker.sock and len(data) == 32:
                    answers += 1
        return pads, asked, answers

    def serve_through_flood(self, per_second, seconds):
        """The quiet service of an asker that asks before the flood, then `serve` for `seconds`
        while a separate process floods from 1,000 source ports, and the first pad data of a client
        that subscribes during the flood. Gives the quiet and flooded `serve` figures, whether the
        newcomer was served and the flood's report."""
        asker = DsuClient(self.port)
        newcomer = DsuClient(self.port)
        try:
            quiet = self.serve(self.client, asker, 1.0)
            self.assertEqual(quiet[2], 4 * quiet[1])
            context = multiprocessing.get_context("fork")
            started, stop, report = context.Event(), context.Event(), context.Queue()
            flood = context.Process(target=flood_info_requests,
                                    args=(self.port, 1000, per_second, 10, started, stop, report))
            flood.start()
            try:
                self.assertTrue(started.wait(5))
                flooded = self.serve(self.client, asker, seconds)
                newcomer_served = self.pad_packets_within(newcomer, 4, until_first=True)
            finally:
                stop.set()
                flood_report = report.get(timeout=15)
                flood.join(5)
        finally:
            newcomer.close()
            asker.close()
        ports, sent, replies, flood_seconds = flood_report
        print(f"\nflood from {ports} ports: {sent / flood_seconds:.0f} requests/s, "
              f"{replies / flood_seconds:.0f} replies/s; subscriber: {quiet[0]:.0f} pad packets/s alone, "
              f"{flooded[0] / seconds:.0f} under the flood; earlier client: {flooded[2]} of {4 * flooded[1]} "
              f"answers", file=sys.stderr)
        self.assertEqual(ports, 1000)
        return quiet, flooded, newcomer_served, flood_report

    def test_info_request_flood_from_rotating_ports(self):
        # As fast as the flooder can send: the system drops most datagrams, the flood's and the
        # clients' alike, before the server reads them.
        quiet, flooded, newcomer_served, (_, sent, replies, seconds) = self.serve_through_flood(None, 1.5)
        self.assertGreater(sent, 10_000)
        self.assertLessEqual(replies, 4 * INFO_REQUESTS_PER_SECOND_ALL_SENDERS * (seconds + 1))
        self.assertGreaterEqual(flooded[0] / 1.5, quiet[0] / 2, f"{flooded[0]} pad packets in 1.5 s under the flood, "
                                                                f"{quiet[0]} in 1 s without")
        # A client that first subscribes during the flood gets its subscription through as well.
        self.assertTrue(newcomer_served)

    def test_earlier_client_keeps_its_answers_through_a_flood(self):
        # 20,000 requests a second, 20 from each port, is still 150 times the all-sender budget but
        # leaves the server time to read every datagram, so what the client gets back shows the
        # limit alone and not the system's full receive queue.
        _, flooded, _, (_, sent, replies, seconds) = self.serve_through_flood(20_000, 1.5)
        self.assertGreater(sent, 10_000)
        self.assertLessEqual(replies, 4 * INFO_REQUESTS_PER_SECOND_ALL_SENDERS * (seconds + 1))
        # The client that asked before the flood keeps its place, so it keeps its answers.
        self.assertGreaterEqual(flooded[2], 4 * flooded[1] * 3 / 4, f"{flooded[2]} of {4 * flooded[1]} answers")

    def test_taken_port_is_reported(self):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as taken:
            taken.bind(("127.0.0.1", 0))
            port = taken.getsockname()[1]
            self.host.ask(f"start-dsu {port}")
            status = self.host.ask("status dsu")
            self.assertFalse(status["running"])
            self.assertEqual(status["port"], port)
            self.assertEqual(status["last_error"], f"Port {port} unavailable: Address already in use")


# --- DSX sender -------------------------------------------------------------------------------

class DsxTests(unittest.TestCase):
    def setUp(self):
        self.host = HostProcess(HOST)
        self.port = free_udp_port()
        self.host.ask("controllers 1")
        self.host.ask(f"start-dsx {self.port}")
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))

    def tearDown(self):
        self.sock.close()
        self.host.close()

    def send(self, payload, expect_reply=True):
        if isinstance(payload, str):
            payload = payload.encode()
        self.sock.sendto(payload, ("127.0.0.1", self.port))
        self.sock.settimeout(1.0 if expect_reply else 0.3)
        try:
            data, _ = self.sock.recvfrom(4096)
        except socket.timeout:
            data = None
        if expect_reply:
            self.assertIsNotNone(data, payload)
            return json.loads(data)
        self.assertIsNone(data, payload)
        return None

    def test_edge_cases(self):
        # (datagram, answered, expected override fields after it or None for "unchanged")
        cases = [
            ('{"instructions":[{"type":2,"parameters":[0,255,0,0]}]}', True,
             dict(active=True, rgb_set=True, rgb=[255, 0, 0])),
            ('{"Instructions":[{"Type":1,"Parameters":[0,2,9]}]}', True, dict(right=[7, 1, 8, 2, 6, 20, 2])),
            ("[[[1,[0,1,14,2,5,8,3]]]]", True, dict(left=[5, 2, 5, 8, 3])),
            ('[{"type":2}]', False, None),
            ("{}", True, None),
            ("[]", True, None),
            ("[[]]", True, None),
            (b'[[[3,[0,true,1,1.0,-1,"1"]]]]\x00\x00\x00', True, dict(player_leds_set=True, player_led_mask=0x0B)),
            (b"\x00[[[3]]]", False, None),
            (b"{}\x00abc", False, None),
            (b"{}\x00 ", False, None),
            (b"[[[2,[0,1,2,3]]]]\x00[[[7]]]", False, None),
            (b"\xef\xbb\xbf{}", False, None),
            ('{"instructions":[{"type":1.0}]}', False, None),
            ('{"instructions":[{"type":256}]}', False, None),
            ('{"instructions":[{"type":1,"Type":1}]}', False, None),
            ("[[[1,[0,3,1]]]]", True, None),
            ("[[[1,[0,1,19]]]]", True, None),
            (b"\xff\xfe{}", False, None),
            ("[[[7]]]", True, dict(active=False, rgb_set=False, player_leds_set=False, mic_led=255)),
        ]
        count = 0
        for datagram, answered, expected in cases:
            before = self.host.ask("override")
            reply = self.send(datagram, answered)
            after = self.host.ask("override")
            if answered:
                count += 1
                self.assertEqual(reply, {"Status": "OK", "TimeReceived": reply["TimeReceived"],
                                         "isControllerConnected": True, "BatteryLevel": 85})
                self.assertLess(abs(int(reply["TimeReceived"]) - time.time()), 5)
            if expected is None:
                self.assertEqual(after, before, datagram)
                continue
            self.assertEqual(after["generation"], before["generation"] + 1, datagram)
            for key, value in expected.items():
                got = after[key][:len(value)] if isinstance(value, list) else after[key]
                self.assertEqual(got, value, (datagram, key))
            status = self.host.ask("status dsx")
            self.assertEqual(status["override_active"], after["active"])
        self.assertEqual(self.host.ask("status dsx")["count"], count)

    def test_no_controller_reply(self):
        self.host.ask("controllers 0")
        reply = self.send("{}")
        self.assertFalse(reply["isControllerConnected"])
        self.assertEqual(reply["BatteryLevel"], 0)

    def test_port_change_clears_the_override(self):
        self.send("[[[2,[0,1,2,3]]]]")
        self.assertTrue(self.host.ask("override")["active"])
        generation = self.host.ask("override")["generation"]
        self.port = free_udp_port()
        self.host.ask(f"start-dsx {self.port}")
        cleared = self.host.ask("override")
        self.assertFalse(cleared["active"])
        self.assertFalse(cleared["rgb_set"])
        self.assertEqual(cleared["generation"], generation + 1)
        self.assertFalse(self.host.ask("status dsx")["override_active"])
        self.send("{}")

    def test_taken_port_is_reported(self):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as taken:
            taken.bind(("127.0.0.1", 0))
            port = taken.getsockname()[1]
            self.host.ask(f"start-dsx {port}")
            status = self.host.ask("status dsx")
            self.assertFalse(status["running"])
            self.assertEqual(status["last_error"], f"Port {port} unavailable: Address already in use")


if __name__ == "__main__":
    HOST = sys.argv.pop(1)
    unittest.main(verbosity=2)
