#!/usr/bin/env python3
"""Subscribes to a DSU server on 127.0.0.1:PORT for every pad, again every 0.3 s for SECONDS,
with the client of tests/bridges/bridge_peers.py."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bridges"))
from bridge_peers import DsuClient  # noqa: E402

port, seconds = int(sys.argv[1]), float(sys.argv[2])
client = DsuClient(port)
end = time.monotonic() + seconds
while time.monotonic() < end:
    client.subscribe_all()
    client.receive(0.3)
client.close()
