"""Independent USB/IP client for the program's loopback servers.

Written from the public USB/IP protocol description (protocol 1.1.1: big-endian op_common
headers, OP_REQ_DEVLIST / OP_REQ_IMPORT, 48-byte URB headers, 16-byte iso packet descriptors) and
the USB 2.0, HID 1.11 and USB Audio Class 1.0 descriptions of control requests. Every exchange is
also written to a pcap file that tshark's USB/IP dissector reads back; Debian's usbip tool lists
the devices. Talks to usbip_host over 127.0.0.1 only.
"""
import json
import os
import pathlib
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "test_support"))
from host_process import HostProcess  # noqa: E402

HOST = None  # path of usbip_host, from the command line
CAPTURE = []  # (direction, bytes, connection id) of every exchange, for the pcap test

OP_REQ_DEVLIST, OP_REP_DEVLIST = 0x8005, 0x0005
OP_REQ_IMPORT, OP_REP_IMPORT = 0x8003, 0x0003
CMD_SUBMIT, CMD_UNLINK, RET_SUBMIT, RET_UNLINK = 1, 2, 3, 4
OUT, IN = 0, 1
EPIPE, ECONNRESET = -32, -104




class Connection:
    """One TCP connection speaking USB/IP; records what passes for the pcap."""
    count = 0

    def __init__(self, port):
        Connection.count += 1
        self.id = Connection.count
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
        self.seq = 0
        # Deliberately broken requests stay out of the capture the dissector reads.
        self.capture = True

    def send(self, data):
        if self.capture:
            CAPTURE.append(("c2s", bytes(data), self.id))
        self.sock.sendall(data)

    def recv_exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                break
            data += chunk
        if data and self.capture:
            CAPTURE.append(("s2c", data, self.id))
        return data

    def recv_all(self):
        """Everything until the server closes the connection."""
        data = b""
        while True:
            chunk = self.sock.recv(65536)
            if not chunk:
                break
            data += chunk
        if data and self.capture:
            CAPTURE.append(("s2c", data, self.id))
        return data

    def closed_by_server(self):
        try:
            self.sock.settimeout(5)
            return self.sock.recv(1) == b""
        except ConnectionResetError:
            return True

    def close(self):
        self.sock.close()

    # --- operation phase ---
    def devlist(self):
        self.send(struct.pack(">HHI", 0x0111, OP_REQ_DEVLIST, 0))
        return self.recv_all()

    def import_bus(self, bus_id, raw=None):
        busid = raw if raw is not None else bus_id.encode().ljust(32, b"\0")
        self.send(struct.pack(">HHI", 0x0111, OP_REQ_IMPORT, 0) + busid)
        head = self.recv_exact(8)
        if len(head) < 8:
            return head
        version, code, status = struct.unpack(">HHI", head)
        if status != 0:
            return head
        return head + self.recv_exact(312)

    # --- URB phase ---
    def submit(self, ep, direction, length, setup=b"\0" * 8, data=b"", iso=(), start_frame=0):
        self.seq += 1
        header = struct.pack(">IIIII", CMD_SUBMIT, self.seq, (1 << 16) | 1, direction, ep)
        header += struct.pack(">IIiiI", 0, length, start_frame, len(iso) if iso else 0, 0) + setup
        body = data + b"".join(struct.pack(">IIIi", *d) for d in iso)
        self.send(header + body)
        return self.seq

    def unlink(self, target):
        self.seq += 1
        header = struct.pack(">IIIII", CMD_UNLINK, self.seq, (1 << 16) | 1, 0, 0) + struct.pack(">I", target)
        self.send(header + b"\0" * 24)
        return self.seq

    def reply(self, in_direction=True):
        """One RET_SUBMIT or RET_UNLINK: (command, seqnum, status, actual_length, data, iso)."""
        head = self.recv_exact(48)
        if len(head) < 48:
            return None
        command, seqnum, devid, direction, ep = struct.unpack(">IIIII", head[:20])
        if command == RET_UNLINK:
            status = struct.unpack(">i", head[20:24])[0]
            return {"command": command, "seqnum": seqnum, "status": status, "raw": head}
        status, actual, start_frame, packets, errors = struct.unpack(">iIIiI", head[20:40])
        data = self.recv_exact(actual) if in_direction and actual else b""
        iso = []
        for _ in range(max(packets, 0)):
            iso.append(struct.unpack(">IIIi", self.recv_exact(16)))
        return {"command": command, "seqnum": seqnum, "status": status, "actual": actual, "data": data,
                "iso": iso, "start_frame": start_frame, "packets": packets, "raw": head}


def setup_packet(request_type, request, value, index, length):
    return struct.pack("<BBHHH", request_type, request, value, index, length)


def get_descriptor(conn, dtype, index=0, length=255, direction=IN):
    data = bytes(length) if direction == OUT else b""
    conn.submit(0, direction, length, setup_packet(0x80, 6, dtype << 8 | index, 0, length), data)
    return conn.reply(direction == IN)


def class_request(conn, request_type, request, value, index, length, data=b""):
    direction = IN if request_type & 0x80 else OUT
    conn.submit(0, direction, length if direction == IN else len(data),
                setup_packet(request_type, request, value, index, length), data)
    return conn.reply(direction == IN)


def get_report(conn, rtype, rid, length):
    return class_request(conn, 0xA1, 0x01, rtype << 8 | rid, 3, length)


def string_descriptor(text):
    units = text.encode("utf-16-le")
    return bytes([2 + len(units), 3]) + units


def substitute_calibration():
    # Report 0x05 of a controller without a usable calibration: zero biases, +-10800 gyro
    # ranges, speed 540/540, +-8192 accelerometer ranges.
    return (bytes([0x05]) + struct.pack("<hhh", 0, 0, 0) + struct.pack("<hh", 10800, -10800) * 3 +
            struct.pack("<hh", 540, 540) + struct.pack("<hh", 8192, -8192) * 3 + bytes(6))


class ServerCase(unittest.TestCase):
    def setUp(self):
        self.host = HostProcess(HOST)
        self.port = self.host.ask("dualsense")["port"]

    def tearDown(self):
        self.host.close()

    def export(self, *options):
        return self.host.ask(" ".join(("export", "TINDRALE-VDS-ABCD") + options))["bus_id"]

    def imported(self, bus_id="1-1"):
        conn = Connection(self.port)
        reply = conn.import_bus(bus_id)
        self.assertEqual(len(reply), 320)
        self.addCleanup(conn.close)
        return conn


class OperationPhase(ServerCase):
    def test_empty_device_list_is_twelve_bytes(self):
        conn = Connection(self.port)
        self.assertEqual(conn.devlist(), bytes.fromhex("0111000500000000 00000000".replace(" ", "")))

    def test_two_slots_listed_in_device_number_order(self):
        self.export()
        self.export("bt")
        reply = Connection(self.port).devlist()
        self.assertEqual(len(reply), 12 + 2 * 328)
        self.assertEqual(struct.unpack(">HHII", reply[:12]), (0x0111, 0x0005, 0, 2))
        for i, bus_id in enumerate(("1-1", "1-2")):
            rec = reply[12 + i * 328:12 + (i + 1) * 328]
            self.assertEqual(rec[:256].rstrip(b"\0").decode(), "/sys/devices/tindrale/usb1/" + bus_id)
            self.assertEqual(rec[256:288].rstrip(b"\0").decode(), bus_id)
            busnum, devnum, speed, vid, pid, bcd = struct.unpack(">IIIHHH", rec[288:306])
            self.assertEqual((busnum, devnum, speed, vid, pid, bcd), (1, i + 1, 2, 0x054C, 0x0CE6, 0x0100))
            self.assertEqual(rec[306:312], bytes([0, 0, 0, 1, 1, 4]))
            self.assertEqual(rec[312:], bytes.fromhex("01010000 01020000 01020000 03000000".replace(" ", "")))

    def test_import_replies(self):
        self.export()
        cases = [
            ("1-1", None, 320, 0),
            ("", b"1-1".ljust(32, b"\0"), 320, 0),
            ("1-01", None, 8, 1),  # a leading zero is another bus id
            ("1-2", None, 8, 1),
            ("", b"x" * 32, 8, 1),  # 32 bytes without a NUL are used whole
        ]
        for bus_id, raw, size, status in cases:
            with self.subTest(bus_id=bus_id or raw[:8]):
                conn = Connection(self.port)
                reply = conn.import_bus(bus_id, raw)
                self.assertEqual(len(reply), size)
                self.assertEqual(struct.unpack(">HHI", reply[:8]), (0x0111, 0x0003, status))
                if status:
                    self.assertTrue(conn.closed_by_server())
                else:
                    self.assertEqual(reply[8 + 256:8 + 288].rstrip(b"\0"), b"1-1")
                conn.close()

    def test_removed_slot_is_not_importable_and_its_client_is_ended(self):
        bus_id = self.export()
        conn = self.imported(bus_id)
        self.host.ask("remove " + bus_id)
        self.assertTrue(conn.closed_by_server())
        self.assertEqual(Connection(self.port).import_bus(bus_id), bytes.fromhex("0111000300000001"))
        self.assertEqual(len(Connection(self.port).devlist()), 12)

    def test_bad_versions_and_codes_close_without_reply(self):
        for version, code in ((0x0110, OP_REQ_DEVLIST), (0x0106, OP_REQ_DEVLIST), (0x0111, 0x8006)):
            with self.subTest(version=hex(version), code=hex(code)):
                conn = Connection(self.port)
                conn.capture = False
                conn.send(struct.pack(">HHI", version, code, 0))
                self.assertEqual(conn.recv_all(), b"")
                conn.close()

    def test_silent_client_does_not_hold_stop(self):
        silent = Connection(self.port)
        silent.capture = False
        silent.send(b"\x01")  # never completes its header
        self.assertTrue(silent.closed_by_server())  # the operation phase times out
        self.host.ask("stop")


class Descriptors(ServerCase):
    def setUp(self):
        super().setUp()
        self.export()
        self.conn = self.imported()

    def test_device_and_configuration_descriptors(self):
        r = get_descriptor(self.conn, 1)
        self.assertEqual(r["data"], bytes.fromhex("120100020000004 04C05E60C0001010200 01".replace(" ", "")))
        r = get_descriptor(self.conn, 2, length=9)
        self.assertEqual(r["data"], bytes.fromhex("0902E40004010080FA"))
        r = get_descriptor(self.conn, 2, index=3, length=255)
        self.assertEqual((r["status"], r["actual"], len(r["data"])), (0, 228, 228))
        # Walk the set as a host would: every descriptor's length adds up, four interfaces.
        data, at, interfaces, endpoints = r["data"], 0, set(), []
        while at < len(data):
            length, dtype = data[at], data[at + 1]
            if dtype == 4:
                interfaces.add(data[at + 2])
            if dtype == 5:
                endpoints.append((data[at + 2], data[at + 3] & 3, struct.unpack("<H", data[at + 4:at + 6])[0]))
            at += length
        self.assertEqual(at, 228)
        self.assertEqual(interfaces, {0, 1, 2, 3})
        self.assertEqual(endpoints, [(0x01, 1, 384), (0x82, 1, 192), (0x84, 3, 64), (0x03, 3, 64)])
        r = get_descriptor(self.conn, 0x22)
        self.assertEqual(r["actual"], 255)
        self.conn.submit(0, IN, 300, setup_packet(0x81, 6, 0x2200, 3, 300))
        report = self.conn.reply()["data"]
        self.assertEqual((len(report), report[:4], report[-1]), (300, bytes.fromhex("05010905"), 0xC0))

    def test_string_descriptors_and_stalls(self):
        self.assertEqual(get_descriptor(self.conn, 3, 0)["data"], bytes.fromhex("04030904"))
        serial = get_descriptor(self.conn, 3, 3)["data"]
        self.assertEqual(serial, string_descriptor("TINDRALE-VDS-ABCD"))
        self.assertEqual(serial[:2], bytes([36, 3]))
        self.assertEqual(get_descriptor(self.conn, 3, 1)["data"], string_descriptor("Sony Interactive Entertainment"))
        for r in (get_descriptor(self.conn, 3, 4), get_descriptor(self.conn, 6)):
            self.assertEqual((r["status"], r["actual"], r["data"]), (EPIPE, 0, b""))
        self.conn.submit(0, OUT, 0, setup_packet(0x00, 5, 7, 0, 0))  # SET_ADDRESS
        self.assertEqual(self.conn.reply(False)["status"], EPIPE)

    def test_descriptor_with_direction_out_carries_no_data(self):
        r = get_descriptor(self.conn, 1, direction=OUT)
        self.assertEqual((r["status"], r["actual"]), (0, 18))
        # The next message starts right after the 48-byte header.
        self.assertEqual(get_descriptor(self.conn, 3, 0)["data"], bytes.fromhex("04030904"))

    def test_feature_reports(self):
        r = get_report(self.conn, 3, 0x09, 64)
        self.assertEqual(r["data"], bytes.fromhex("09341258564B020825") + bytes(11))
        self.assertEqual(get_report(self.conn, 3, 0x33, 10)["data"], bytes([0x33]) + bytes(9))
        r = get_report(self.conn, 3, 0x33, 0)
        self.assertEqual((r["status"], r["actual"], r["data"]), (0, 0, b""))
        self.assertEqual(get_report(self.conn, 3, 0x05, 64)["data"], substitute_calibration())
        firmware = get_report(self.conn, 3, 0x20, 64)["data"]
        self.assertEqual((firmware[1:12], firmware[12:20]), (b"Jan 01 2026", b"00:00:00"))
        self.assertEqual(struct.unpack("<II", firmware[24:32]), (0x00000313, 0x0110002A))
        self.assertEqual(get_report(self.conn, 2, 0x02, 64)["status"], EPIPE)
        r = get_report(self.conn, 1, 0x77, 64)
        self.assertEqual(r["data"][:9], bytes.fromhex("018080808000000008"))

    def test_idle_and_audio_controls(self):
        class_request(self.conn, 0x21, 0x0A, 0x0400, 3, 0)
        self.assertEqual(class_request(self.conn, 0xA1, 0x02, 0, 3, 1)["data"], b"\x04")
        for data in (bytes.fromhex("80BB00"), bytes(3), bytes.fromhex("11FF")):
            r = class_request(self.conn, 0x22, 0x01, 0x0100, 0x01, 3, data)
            self.assertEqual((r["status"], r["actual"]), (0, len(data)))
            self.assertEqual(class_request(self.conn, 0xA2, 0x81, 0x0100, 0x01, 3)["data"], bytes.fromhex("80BB00"))
        self.assertEqual(class_request(self.conn, 0xA1, 0x82, 0x0100, 0x0200, 1)["status"], EPIPE)
        for request, expected in ((0x82, "00C0"), (0x83, "0000"), (0x84, "0001")):
            self.assertEqual(class_request(self.conn, 0xA1, request, 0x0200, 0x0200, 2)["data"], bytes.fromhex(expected))
        wrong = class_request(self.conn, 0xA1, 0x01, 0x0200, 0x0200, 2)  # SET_CUR read
        self.assertEqual(wrong["status"], EPIPE)

    def test_host_to_device_request_in_an_in_urb_announces_no_data(self):
        self.conn.capture = False
        self.conn.submit(0, IN, 48, setup_packet(0x21, 0x09, 0x0202, 3, 48))  # SET_REPORT sent as IN
        r = self.conn.reply()
        self.conn.capture = True
        self.assertEqual((r["status"], r["actual"]), (0, 0))
        self.assertEqual(get_descriptor(self.conn, 3, 0)["data"], bytes.fromhex("04030904"))

    def test_interfaces(self):
        self.conn.submit(0, OUT, 0, setup_packet(0x01, 11, 0, 7, 0))
        self.assertEqual(self.conn.reply(False)["status"], 0)
        self.conn.submit(0, IN, 1, setup_packet(0x81, 10, 0, 7, 1))
        self.assertEqual(self.conn.reply()["data"], b"\x00")

    def test_unknown_endpoint_stalls_and_unknown_command_ends(self):
        self.conn.submit(5, IN, 64)
        self.assertEqual(self.conn.reply()["status"], EPIPE)
        self.conn.capture = False
        self.conn.send(struct.pack(">IIIII", 5, 99, 0, 0, 0) + bytes(28))
        self.assertTrue(self.conn.closed_by_server())


class SlotVariants(ServerCase):
    def test_sound_calibration_is_served_unchanged(self):
        self.export("cal")
        conn = self.imported()
        expected = bytearray(substitute_calibration())
        expected[1] = 0x07  # the controller's own report: a gyro bias the substitute lacks
        self.assertEqual(get_report(conn, 3, 0x05, 64)["data"], bytes(expected))

    def test_set_interface_without_audio_link_only_records(self):
        self.export()
        conn = self.imported()
        for alternate in (1, 0):
            conn.submit(0, OUT, 0, setup_packet(0x01, 11, alternate, 1, 0))
            self.assertEqual(conn.reply(False)["status"], 0)
            self.assertEqual(self.host.ask("control 1-1")["alt"], [0, alternate, 0, 0])
        # No audio link: the speaker data is dropped, the microphone is silent, both keep pacing.
        conn.submit(1, OUT, 384, data=bytes([1]) * 384, iso=[(0, 384, 0, 0)])
        self.assertEqual(conn.reply(False)["actual"], 384)
        conn.submit(2, IN, 192, iso=[(0, 192, 0, 0)])
        self.assertEqual(conn.reply()["data"], bytes(192))


class ControlStateSurvives(ServerCase):
    def test_state_kept_across_reimport(self):
        self.export("bt")
        conn = self.imported()
        conn.submit(0, OUT, 0, setup_packet(0x00, 9, 0, 0, 0))  # SET_CONFIGURATION 0
        conn.reply(False)
        conn.submit(0, OUT, 0, setup_packet(0x01, 11, 1, 2, 0))  # interface 2, alternate 1
        conn.reply(False)
        class_request(conn, 0x21, 0x01, 0x0200, 0x0500, 2, struct.pack("<h", -512))
        conn.close()
        again = self.imported()
        self.assertEqual(get_descriptor(again, 1)["actual"], 18)
        state = self.host.ask("control 1-1")
        self.assertEqual((state["configuration"], state["alt"], state["mic_volume"]), (0, [0, 0, 1, 0], -512))
        self.assertEqual(class_request(again, 0xA1, 0x81, 0x0200, 0x0500, 2)["data"], struct.pack("<h", -512))


class Limits(ServerCase):
    def setUp(self):
        super().setUp()
        self.export()

    def test_out_data_limit(self):
        conn = self.imported()
        conn.submit(3, OUT, 65536, data=bytes(65536))
        r = conn.reply(False)
        self.assertEqual((r["status"], r["actual"]), (0, 65536))
        conn.capture = False
        conn.submit(3, OUT, 65537, data=bytes(16))
        self.assertTrue(conn.closed_by_server())

    def test_iso_packet_limit(self):
        conn = self.imported()
        iso = [(i * 384, 384, 0, 0) for i in range(128)]
        conn.submit(1, OUT, 128 * 384, data=bytes(128 * 384), iso=iso)
        r = conn.reply(False)
        self.assertEqual((r["status"], r["packets"], len(r["iso"])), (0, 128, 128))
        conn.capture = False
        conn.submit(1, OUT, 0, iso=[(0, 0, 0, 0)] * 129)
        self.assertTrue(conn.closed_by_server())


class Reports(ServerCase):
    def setUp(self):
        super().setUp()
        self.export()
        self.conn = self.imported()

    def test_neutral_report_at_once_then_one_report_per_request(self):
        self.conn.submit(4, IN, 64)
        first = self.conn.reply()
        neutral = bytearray(64)
        neutral[0:9] = bytes.fromhex("018080808000000008")
        neutral[33] = neutral[37] = 0x80
        neutral[53] = 0x2A
        self.assertEqual(first["data"], bytes(neutral))
        # tshark's HID dissector takes a short report for a malformed one: kept out of the capture.
        self.conn.capture = False
        waiting = self.conn.submit(4, IN, 32)
        self.host.ask("state 1-1 buttons=2 hat=2 battery=57 charge=1 tx=1919 ty=1079 tid=5 tactive=1 seq=9 "
                      "ts=0x01020304 gp=-2 ax=300 phones=1")
        r = self.conn.reply()
        self.conn.capture = True
        self.assertEqual((r["seqnum"], r["actual"]), (waiting, 32))
        data = r["data"]
        self.assertEqual(data[8], 0x22)
        self.assertEqual(data[7], 9)
        self.assertEqual(data[28:32], struct.pack("<I", 0x01020304))
        self.assertEqual(data[16:18] + data[22:24], struct.pack("<hh", -2, 300))
        # The rest of the report through GET_REPORT (input): touch, sequence copy, battery, headset.
        report = get_report(self.conn, 1, 1, 64)["data"]
        self.assertEqual(report[33:37], bytes.fromhex("057F7743"))
        self.assertEqual((report[41], report[53], report[54]), (9, 0x15, 0x01))
        self.conn.submit(4, IN, 100)
        self.host.ask("state 1-1 battery=100 charge=0")
        r = self.conn.reply()
        self.assertEqual((r["actual"], r["data"][53]), (64, 0x0A))

    def test_unlinked_request_never_answered(self):
        self.conn.submit(4, IN, 64)
        self.conn.reply()
        pending = self.conn.submit(4, IN, 64)
        unlink = self.conn.unlink(pending)
        r = self.conn.reply()
        self.assertEqual((r["command"], r["seqnum"], r["status"]), (RET_UNLINK, unlink, ECONNRESET))
        self.assertEqual(r["raw"][24:], bytes(24))
        unknown = self.conn.unlink(4242)
        self.assertEqual(self.conn.reply()["seqnum"], unknown)
        later = self.conn.submit(4, IN, 64)
        self.host.ask("state 1-1 lx=1")
        r = self.conn.reply()
        self.assertEqual((r["seqnum"], r["data"][1]), (later, 1))

    def test_output_reports_reach_feedback(self):
        report = bytearray(48)
        report[0:5] = bytes.fromhex("0203004080")
        self.conn.submit(3, OUT, 48, data=bytes(report))
        self.assertEqual(self.conn.reply(False)["actual"], 48)
        fb = self.host.ask("feedback 1-1")
        self.assertEqual((fb["rumble"], fb["lightbar"], fb["player_leds"]), ([0x80, 0x40], None, None))
        self.assertIsNone(self.host.ask("feedback 1-1"))
        # 47 bytes without the id: trigger blocks at data 10..20 (right) and 21..31 (left).
        payload = bytearray(47)
        payload[0] = 0x0C
        payload[10:21] = bytes(range(1, 12))
        payload[21:32] = bytes(range(21, 32))
        self.conn.submit(3, OUT, 47, data=bytes(payload))
        self.conn.reply(False)
        fb = self.host.ask("feedback 1-1")
        self.assertEqual((fb["right_trigger"], fb["left_trigger"]), (list(range(1, 12)), list(range(21, 32))))
        # 47 bytes starting with 0x02 are a report with its id and too short: ignored.
        short = bytearray(47)
        short[0:2] = b"\x02\x03"
        self.conn.capture = False
        self.conn.submit(3, OUT, 47, data=bytes(short))
        self.conn.reply(False)
        self.conn.capture = True
        self.assertIsNone(self.host.ask("feedback 1-1"))
        # Two reports merge; the second sent as SET_REPORT on endpoint 0.
        first = bytearray(48)
        first[0:5] = bytes.fromhex("0201040102")
        first[45:48] = bytes([255, 0, 0])
        self.conn.submit(3, OUT, 48, data=bytes(first))
        self.conn.reply(False)
        second = bytearray(48)
        second[0:3] = bytes.fromhex("020010")
        second[44] = 0x24
        r = class_request(self.conn, 0x21, 0x09, 0x0202, 3, 48, bytes(second))
        self.assertEqual((r["status"], r["actual"]), (0, 48))
        fb = self.host.ask("feedback 1-1")
        self.assertEqual((fb["rumble"], fb["lightbar"], fb["player_leds"]), ([2, 1], [255, 0, 0], 4))
        mute_only = bytearray(48)
        mute_only[0:3] = bytes.fromhex("020001")
        self.conn.submit(3, OUT, 48, data=bytes(mute_only))
        self.conn.reply(False)
        self.assertIsNone(self.host.ask("feedback 1-1"))

    def test_interrupt_direction_stalls(self):
        self.conn.submit(3, IN, 64)
        self.assertEqual(self.conn.reply()["status"], EPIPE)
        self.conn.submit(4, OUT, 0)
        self.assertEqual(self.conn.reply(False)["status"], EPIPE)


class Isochronous(ServerCase):
    def setUp(self):
        super().setUp()
        self.export("bt")
        self.conn = self.imported()

    def test_speaker_packets_paced_and_pushed(self):
        frame = struct.pack("<hhhh", 16384, -16384, 8192, 32767)
        data = frame * 48 * 10
        iso = [(i * 384, 384, 0, 0) for i in range(10)]
        sent = time.monotonic()
        seq = self.conn.submit(1, OUT, len(data), data=data, iso=iso, start_frame=77)
        r = self.conn.reply(False)
        elapsed = time.monotonic() - sent
        self.assertEqual((r["seqnum"], r["status"], r["actual"], r["start_frame"]), (seq, 0, 3840, 77))
        self.assertEqual(r["iso"], [(i * 384, 384, 384, 0) for i in range(10)])
        self.assertGreater(elapsed, 0.007)  # ten packets take about ten milliseconds
        rings = self.host.ask("rings 1-1")
        self.assertEqual((rings["speaker"], rings["haptics"]), (480, 480))
        self.assertEqual(rings["speaker_first"][0], [0.5, -0.5])
        self.assertEqual(rings["haptics_first"][0][0], 0.25)
        self.assertAlmostEqual(rings["haptics_first"][0][1], 32767 / 32768, places=6)

    def test_back_to_back_requests_complete_one_packet_per_millisecond(self):
        sent = time.monotonic()
        for _ in range(3):
            self.conn.submit(1, OUT, 8 * 384, data=bytes(8 * 384), iso=[(i * 384, 384, 0, 0) for i in range(8)])
        done = []
        for _ in range(3):
            self.conn.reply(False)
            done.append(time.monotonic() - sent)
        self.assertGreater(done[2], 0.020)
        self.assertGreater(done[2] - done[0], 0.012)

    def test_microphone_lengths_and_samples(self):
        self.host.ask("mic 1-1 " + " ".join(["0.5"] * 10))
        iso = [(0, 192, 0, 0), (192, 100, 0, 0), (292, 98, 0, 0), (390, 400, 0, 0)]
        self.conn.submit(2, IN, 790, iso=iso)
        r = self.conn.reply()
        self.assertEqual([d[2] for d in r["iso"]], [192, 100, 96, 192])
        self.assertEqual(r["actual"], 580)
        self.assertEqual(r["data"][:4], struct.pack("<hh", 16384, 16384))  # round(0.5 * 32767)
        self.assertEqual(r["data"][40:44], bytes(4))  # silence once the ring is empty

    def test_direction_and_empty_requests_stall(self):
        for ep, direction, iso in ((1, IN, [(0, 8, 0, 0)]), (1, OUT, []), (2, OUT, [(0, 8, 0, 0)])):
            self.conn.submit(ep, direction, 8 if direction == OUT else 0, data=bytes(8) if direction == OUT else b"",
                             iso=iso)
            self.assertEqual(self.conn.reply(direction == IN)["status"], EPIPE)

    def test_unlink_queued_iso_request(self):
        seq = self.conn.submit(2, IN, 192 * 100, iso=[(i * 192, 192, 0, 0) for i in range(100)])
        unlink = self.conn.unlink(seq)
        r = self.conn.reply()
        self.assertEqual((r["command"], r["seqnum"], r["status"]), (RET_UNLINK, unlink, ECONNRESET))

    def test_set_interface_zero_empties_speaker_rings(self):
        self.conn.submit(0, OUT, 0, setup_packet(0x01, 11, 1, 1, 0))
        self.conn.reply(False)
        self.conn.submit(1, OUT, 384, data=bytes(384), iso=[(0, 384, 0, 0)])
        self.conn.reply(False)
        self.conn.submit(0, OUT, 0, setup_packet(0x01, 11, 0, 1, 0))
        self.conn.reply(False)
        rings = self.host.ask("rings 1-1")
        self.assertEqual((rings["speaker"], rings["haptics"], rings["speaker_streaming"]), (0, 0, False))


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS line")


class SlotHolder(ServerCase):
    def test_held_slot_refuses_a_second_importer_until_its_holder_closed(self):
        self.export()
        holder = self.imported()
        hostile = Connection(self.port)
        self.assertEqual(hostile.import_bus("1-1"), bytes.fromhex("0111000300000001"))
        self.assertTrue(hostile.closed_by_server())
        holder.submit(4, IN, 64)
        self.assertEqual(holder.reply()["data"][0], 0x01)  # the holder is still served
        holder.close()
        again = self.imported()  # at once, as a client that resets does
        self.assertEqual(get_descriptor(again, 1)["actual"], 18)

    def test_flood_of_waiting_requests_is_cut_off(self):
        self.export()
        before = resident_kib(self.host.proc.pid)
        flooder = self.imported()
        flooder.capture = False
        # Microphone requests of 128 packets, 2,096 bytes each, 64 MiB in all: each waits 128 ms for
        # its due time, so a server without a limit would queue nearly every one.
        iso = b"".join(struct.pack(">IIIi", i * 192, 192, 0, 0) for i in range(128))
        count, sent = 32768, 0
        try:
            for seq in range(1, count + 1):
                header = struct.pack(">IIIII", CMD_SUBMIT, seq, (1 << 16) | 1, IN, 2)
                flooder.sock.sendall(header + struct.pack(">IIiiI", 0, 128 * 192, 0, 128, 0) + bytes(8) + iso)
                sent += 1
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.assertLess(sent, count)
        self.assertTrue(flooder.closed_by_server())
        self.assertLess(resident_kib(self.host.proc.pid) - before, 32 * 1024)
        conn = self.imported()  # the slot serves the next client
        self.assertEqual(get_descriptor(conn, 1)["actual"], 18)


AUDIO_KINDS = {
    0: (0xD5A1, 110, "TINDRALE-VAUDIO-SPK", ["01010000", "01020000"]),
    1: (0xD5A2, 109, "TINDRALE-VAUDIO-MIC", ["01010000", "01020000"]),
    2: (0xD5A0, 193, "TINDRALE-VAUDIO-01", ["01010000", "01020000", "01020000"]),
}


class AudioDevice(unittest.TestCase):
    def setUp(self):
        self.host = HostProcess(HOST)

    def tearDown(self):
        self.host.close()

    def start(self, kind, *options):
        return self.host.ask(" ".join(["audio", str(kind), *options]))["port"]

    def test_variants_list_import_and_describe(self):
        for kind, (pid, total, serial, interfaces) in AUDIO_KINDS.items():
            with self.subTest(kind=kind):
                port = self.start(kind)
                reply = Connection(port).devlist()
                self.assertEqual(len(reply), 12 + 312 + 4 * len(interfaces))
                rec = reply[12:324]
                self.assertEqual(rec[:256].rstrip(b"\0"), b"/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1")
                self.assertEqual(struct.unpack(">IIIHHH", rec[288:306]), (1, 1, 2, 0x1209, pid, 0x0100))
                self.assertEqual(rec[311], len(interfaces))
                self.assertEqual(reply[324:].hex().upper(), "".join(interfaces))
                self.assertEqual(Connection(port).import_bus("1-2"), bytes.fromhex("0111000300000001"))
                conn = Connection(port)
                self.assertEqual(len(conn.import_bus("1-1")), 320)
                head = get_descriptor(conn, 2, length=9)["data"]
                self.assertEqual(struct.unpack("<H", head[2:4])[0], total)
                self.assertEqual(get_descriptor(conn, 2)["actual"], total)
                self.assertEqual(get_descriptor(conn, 3, 3)["data"], string_descriptor(serial))
                device = get_descriptor(conn, 1)["data"]
                self.assertEqual(struct.unpack("<HH", device[8:12]), (0x1209, pid))
                conn.close()

    def test_feature_units_follow_the_variant(self):
        port = self.start(0)
        conn = Connection(port)
        conn.import_bus("1-1")
        for request, expected in ((0x82, "00C0"), (0x83, "0000"), (0x84, "0001")):
            self.assertEqual(class_request(conn, 0xA1, request, 0x0200, 0x0200, 2)["data"], bytes.fromhex(expected))
        self.assertEqual(class_request(conn, 0xA1, 0x82, 0x0200, 0x0500, 2)["status"], EPIPE)
        r = class_request(conn, 0x21, 0x01, 0x0200, 0x0200, 1, b"\x05")
        self.assertEqual((r["status"], r["actual"]), (0, 1))
        self.assertEqual(self.host.ask("audio-control")["speaker_volume"], 0)
        conn.close()
        port = self.start(1)
        conn = Connection(port)
        conn.import_bus("1-1")
        self.assertEqual(class_request(conn, 0xA1, 0x81, 0x0200, 0x0200, 2)["status"], EPIPE)
        conn.close()

    def test_speaker_gain_and_microphone_lengths(self):
        port = self.start(2, "bt")
        conn = Connection(port)
        conn.import_bus("1-1")
        for volume, expected in ((0, 0.5), (-16384, 0.0), (-1536, 0.5 * 10 ** (-6 / 20))):
            class_request(conn, 0x21, 0x01, 0x0200, 0x0200, 2, struct.pack("<h", volume))
            conn.submit(1, OUT, 192, data=struct.pack("<hh", 16384, 16384) * 48, iso=[(0, 192, 0, 0)])
            conn.reply(False)
            rings = self.host.ask("audio-rings")
            self.assertEqual(rings["speaker"], 48)
            self.assertAlmostEqual(rings["speaker_first"][0][0], expected, places=4)
        class_request(conn, 0x21, 0x01, 0x0100, 0x0200, 1, b"\x01")  # mute: silence still streams
        conn.submit(1, OUT, 192, data=struct.pack("<hh", 16384, 16384) * 48, iso=[(0, 192, 0, 0)])
        conn.reply(False)
        rings = self.host.ask("audio-rings")
        self.assertEqual((rings["speaker"], rings["speaker_first"][0]), (48, [0.0, 0.0]))
        sent = time.monotonic()
        conn.submit(2, IN, 960, iso=[(i * 96, 96, 0, 0) for i in range(10)])
        r = conn.reply()
        self.assertGreater(time.monotonic() - sent, 0.007)
        self.assertEqual((r["actual"], r["data"]), (960, bytes(960)))
        self.host.ask("audio-mic 0.25")
        conn.submit(2, IN, 192, iso=[(0, 97, 0, 0), (97, 95, 0, 0)])
        r = conn.reply()
        self.assertEqual([d[2] for d in r["iso"]], [96, 94])
        self.assertEqual(r["data"][:4], struct.pack("<hh", 8192, 0))  # mono: one sample, then silence
        conn.close()


class DebianUsbipTool(ServerCase):
    def usbip_list(self, port):
        out = subprocess.run(["usbip", "--tcp-port", str(port), "list", "-r", "127.0.0.1"],
                             capture_output=True, text=True, timeout=20)
        self.assertEqual(out.returncode, 0, out.stderr)
        return out.stdout

    def test_lists_the_virtual_dualsense(self):
        self.export()
        text = self.usbip_list(self.port)
        self.assertIn("1-1", text)
        self.assertIn("054c:0ce6", text)
        self.assertEqual(text.count("Audio"), 3)  # control and two streaming interfaces
        self.assertIn("Human Interface Device", text)
        self.assertIn("/sys/devices/tindrale/usb1/1-1", text)

    def test_lists_each_audio_variant(self):
        for kind, (pid, _, _, interfaces) in AUDIO_KINDS.items():
            with self.subTest(kind=kind):
                port = self.host.ask(f"audio {kind}")["port"]
                text = self.usbip_list(port)
                self.assertIn(f"1209:{pid:04x}", text)
                self.assertEqual(text.count("Audio"), len(interfaces))


def write_pcap(path, capture, port=3240):
    """Ethernet/IPv4/TCP frames around each recorded chunk, one TCP stream per connection."""
    def checksum(data):
        if len(data) % 2:
            data += b"\0"
        total = sum(struct.unpack(f">{len(data) // 2}H", data))
        while total >> 16:
            total = (total & 0xFFFF) + (total >> 16)
        return ~total & 0xFFFF

    streams = {}
    frames = []
    for direction, data, conn in capture:
        client_port = 40000 + conn
        seq = streams.setdefault(conn, {"c2s": 1000, "s2c": 5000})
        for at in range(0, len(data), 60000):
            chunk = data[at:at + 60000]
            src, dst = (client_port, port) if direction == "c2s" else (port, client_port)
            ack = seq["s2c" if direction == "c2s" else "c2s"]
            tcp = struct.pack(">HHIIBBHHH", src, dst, seq[direction], ack, 5 << 4, 0x18, 65535, 0, 0)
            ip_len = 20 + len(tcp) + len(chunk)
            ip = struct.pack(">BBHHHBBH4s4s", 0x45, 0, ip_len, 0, 0x4000, 64, 6, 0, bytes([127, 0, 0, 1]),
                             bytes([127, 0, 0, 1]))
            ip = ip[:10] + struct.pack(">H", checksum(ip)) + ip[12:]
            seq[direction] += len(chunk)
            frames.append(b"\0" * 12 + b"\x08\x00" + ip + tcp + chunk)
    with open(path, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 262144, 1))
        for i, frame in enumerate(frames):
            f.write(struct.pack("<IIII", 1000 + i, 0, len(frame), len(frame)))
            f.write(frame)


class ZzDissector(unittest.TestCase):
    """Runs last: the exchanges of the other tests, read back by tshark's USB/IP dissector."""

    def test_capture_decodes_without_malformed_packets(self):
        self.assertGreater(len(CAPTURE), 100)
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        # USBIP_PCAP keeps the capture for a look in Wireshark.
        path = os.environ.get("USBIP_PCAP") or os.path.join(folder, "usbip.pcap")
        write_pcap(path, CAPTURE)
        base = ["tshark", "-n", "-r", path, "-d", "tcp.port==3240,usbip", "-o", "tcp.desegment_tcp_streams:TRUE"]
        malformed = subprocess.run(base + ["-V", "-Y", "_ws.malformed || _ws.expert.severity >= error"],
                                   capture_output=True, text=True, timeout=60)
        self.assertEqual(malformed.returncode, 0, malformed.stderr)
        self.assertEqual(malformed.stdout.strip(), "")
        decoded = subprocess.run(base + ["-Y", "usbip", "-T", "fields", "-e", "usbip.operation", "-e", "usbip.urb"],
                                 capture_output=True, text=True, timeout=60)
        self.assertEqual(decoded.returncode, 0, decoded.stderr)
        values = decoded.stdout.split()
        for expected in ("0x8005", "0x0005", "0x8003", "0x0003", "0x00000001", "0x00000003", "0x00000002",
                         "0x00000004"):
            self.assertIn(expected, values)


if __name__ == "__main__":
    HOST = sys.argv.pop(1)
    unittest.main(verbosity=2)
