#!/usr/bin/env python3
"""Reads the program's CSV with pandas, as a data scientist would, and prints the seconds that
read_csv took (the interpreter's start and pandas' import left out). Usage: read_csv_pandas.py FILE"""
import sys, time
import pandas

start = time.perf_counter()
frame = pandas.read_csv(sys.argv[1], sep=';', header=None,
                        names=['Time', 'Trigger', 'Rising', 'Falling', 'DIN', 'AIN'])
seconds = time.perf_counter() - start
print('%d %.6f' % (len(frame), seconds))
