#!/usr/bin/env python3
"""Decodes the speaker-test packets of the Bluetooth audio worker with Debian's libopus (through
ctypes, independent of the program's codec wrapper) and checks the chime's two notes.

The worker's test writes its 200-byte Opus packets to a file; every packet is one 480-frame stereo
frame holding one 10.667 ms tick, so the decoded samples stand for 45 000 samples per second."""

import argparse
import ctypes
import ctypes.util
import math
import os
import subprocess
import sys
import tempfile

PACKET = 200
FRAME = 480
STREAM_RATE = 45000.0


def decode(path):
    lib = ctypes.CDLL(ctypes.util.find_library("opus") or "libopus.so.0")
    lib.opus_decoder_create.restype = ctypes.c_void_p
    lib.opus_decoder_create.argtypes = [ctypes.c_int32, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
    lib.opus_decode.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int32,
                                ctypes.POINTER(ctypes.c_int16), ctypes.c_int, ctypes.c_int]
    lib.opus_decoder_destroy.argtypes = [ctypes.c_void_p]
    error = ctypes.c_int(0)
    dec = lib.opus_decoder_create(48000, 2, ctypes.byref(error))
    if error.value != 0:
        raise SystemExit("opus_decoder_create failed: %d" % error.value)
    data = open(path, "rb").read()
    if not data or len(data) % PACKET:
        raise SystemExit("dump holds %d bytes, not whole packets" % len(data))
    pcm = (ctypes.c_int16 * (2 * FRAME))()
    left, right = [], []
    for off in range(0, len(data), PACKET):
        n = lib.opus_decode(dec, data[off:off + PACKET], PACKET, pcm, FRAME, 0)
        if n != FRAME:
            raise SystemExit("packet %d decoded to %d frames" % (off // PACKET, n))
        left.extend(pcm[0:2 * n:2])
        right.extend(pcm[1:2 * n:2])
    lib.opus_decoder_destroy(dec)
    return left, right


def peak(samples, lo, hi, step):
    best, best_hz = -1.0, lo
    hz = lo
    while hz <= hi:
        # Goertzel: the power of one frequency.
        coeff = 2.0 * math.cos(2.0 * math.pi * hz / STREAM_RATE)
        s1 = s2 = 0.0
        for x in samples:
            s1, s2 = x + coeff * s1 - s2, s1
        power = s1 * s1 + s2 * s2 - coeff * s1 * s2
        if power > best:
            best, best_hz = power, hz
        hz += step
    return best_hz


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--test-binary", required=True)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as tmp:
        dump = os.path.join(tmp, "chime.opus-packets")
        env = dict(os.environ, TINDRALE_OPUS_DUMP=dump)
        subprocess.run([args.test_binary, "--gtest_filter=BtAudioWorker.SpeakerTestSendsOneSetupThenTheChimeThenIdles"],
                       env=env, check=True, stdout=subprocess.DEVNULL, timeout=120)
        left, right = decode(dump)
    # The speaker route carries one mono mix on both channels (equal up to coding noise).
    if max(abs(a - b) for a, b in zip(left, right)) > 64:
        print("the two channels differ", file=sys.stderr)
        return 1
    # 0.35 of full scale at the notes' peak.
    if not 0.3 * 32768 < max(abs(a) for a in left) < 0.4 * 32768:
        print("the chime's amplitude is off", file=sys.stderr)
        return 1
    # Note 1: the first 9600 chime samples (8 437 at the stream rate); note 2: the next 12 000.
    first = peak(left[900:7900], 480, 720, 1)
    second = peak(left[10500:19500], 480, 720, 1)
    print("chime peaks: %d Hz, %d Hz" % (first, second))
    if abs(first - 523) > 2 or abs(second - 659) > 2:
        print("expected 523 Hz and 659 Hz", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
