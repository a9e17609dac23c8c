#!/usr/bin/env python3
"""Points a PE32+ image's load-configuration directory entry at its `_load_config_used` record.

GNU ld links the record but leaves the entry empty. The record's address comes from `nm`; the
entry (data directory 10) gets its relative address and the record's own Size field.

Usage: set_load_config.py IMAGE NM
"""
import struct
import subprocess
import sys

LOAD_CONFIG_ENTRY = 10


def main():
    image_path, nm = sys.argv[1], sys.argv[2]
    symbols = subprocess.run([nm, image_path], check=True, capture_output=True, text=True).stdout
    address = None
    for line in symbols.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[2] == "_load_config_used":
            address = int(parts[0], 16)
    if address is None:
        sys.exit("no _load_config_used in " + image_path)
    data = bytearray(open(image_path, "rb").read())
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        sys.exit("not a PE image")
    optional = pe + 24
    if struct.unpack_from("<H", data, optional)[0] != 0x20B:
        sys.exit("not a PE32+ image")
    image_base = struct.unpack_from("<Q", data, optional + 24)[0]
    rva = address - image_base
    # Find the record's file offset through the section table to read its Size field.
    sections = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    table = optional + optional_size
    size = None
    for i in range(sections):
        entry = table + 40 * i
        virtual_size, virtual_address, raw_size, raw_pointer = struct.unpack_from("<IIII", data, entry + 8)
        if virtual_address <= rva < virtual_address + max(virtual_size, raw_size):
            size = struct.unpack_from("<I", data, raw_pointer + rva - virtual_address)[0]
    if size is None:
        sys.exit("record outside every section")
    directory = optional + 112 + 8 * LOAD_CONFIG_ENTRY
    struct.pack_into("<II", data, directory, rva, size)
    open(image_path, "wb").write(bytes(data))


if __name__ == "__main__":
    main()
