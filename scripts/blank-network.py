#!/usr/bin/env python3
"""Writes a network file of all-zero weights in a given shape.

A build takes its network's shape from the file it builds in, so a build
that trains a network of a new shape starts from one of these:

    scripts/blank-network.py 3072 512 blank.nnue
    cmake -S . -B build-kb -DIXO_NET=blank.nnue
"""
import struct
import sys

OUTPUTS = 8  # buckets by the number of men
NAME_SIZE = 32


def fnv1a(data):
    h = 14695981039346656037
    for byte in data:
        h = ((h ^ byte) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return h


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ("768", "3072") or not sys.argv[2].isdigit() \
            or int(sys.argv[2]) <= 0 or int(sys.argv[2]) % 16:
        sys.exit("usage: blank-network.py INPUTS(768|3072) HIDDEN(a multiple of 16) OUT.nnue")
    inputs, hidden = int(sys.argv[1]), int(sys.argv[2])
    head = b"IXONNUE\n" + struct.pack("<4I", 1, inputs, hidden, OUTPUTS) + b"blank".ljust(NAME_SIZE, b"\0")
    body = bytes(2 * (inputs * hidden + hidden + OUTPUTS * 2 * hidden) + 4 * OUTPUTS)
    # The hash of the zeros is the hash of the header stepped once a byte.
    h = fnv1a(head)
    for _ in range(len(body)):
        h = (h * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    with open(sys.argv[3], "wb") as f:
        f.write(head + body + struct.pack("<Q", h))


if __name__ == "__main__":
    main()
