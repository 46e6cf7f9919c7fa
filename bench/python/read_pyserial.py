#!/usr/bin/python3
"""One recording read as a pyserial user reads it: the query, the block header, the data in one
large read, the trailer byte. Prints the data length. Usage: read_pyserial.py PORT INDEX"""
import sys

import serial

port, index = sys.argv[1], int(sys.argv[2])
with serial.Serial(port, 460800, rtscts=True, timeout=10) as line:
    line.reset_input_buffer()
    line.write(b":DATA:REC? %d,1\n" % index)
    head = line.read(2)
    if len(head) != 2 or head[:1] != b"#" or not head[1:].isdigit():
        sys.exit("bad block header %r" % head)
    length = int(line.read(int(head[1:])) or b"0")
    data = line.read(length)
    if len(data) != length or len(line.read(1)) != 1:
        sys.exit("block cut short: %d of %d bytes" % (len(data), length))
print(length)
