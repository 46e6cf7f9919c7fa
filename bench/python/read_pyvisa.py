#!/usr/bin/python3
"""One recording read as a new pyvisa user reads it, through pyvisa-py: a query of binary values
with the IEEE block header. Prints the data length. Usage: read_pyvisa.py PORT INDEX"""
import sys

import pyvisa

port, index = sys.argv[1], int(sys.argv[2])
rm = pyvisa.ResourceManager("@py")
instrument = rm.open_resource("ASRL%s::INSTR" % port, baud_rate=460800, timeout=10000,
                              write_termination="\n", read_termination="\n")
data = instrument.query_binary_values(":DATA:REC? %d,1" % index, datatype="B", container=bytes,
                                      header_fmt="ieee", expect_termination=True)
instrument.close()
print(len(data))
