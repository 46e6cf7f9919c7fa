#!/usr/bin/env python3
"""Reads the program's exports with other people's tools and compares what they read with the
samples the test wrote. Usage: peers.py xlsx|excel|vcd FILE EXPECTED [ROWS_PER_SHEET]
EXPECTED has one line per sample: hundredths since 2000-01-01 (-1 when not a time), the four
bytes and AIN, tab-separated. Exits 0 when everything matches, 77 when a tool is missing."""
import datetime, os, struct, subprocess, sys, tempfile

def f32(text):
    return struct.unpack('f', struct.pack('f', float(text)))[0]

def expected(path):
    rows = []
    with open(path) as f:
        for line in f:
            h, t, r, fa, d, a = line.split('\t')
            rows.append((int(h), int(t), int(r), int(fa), int(d), f32(a)))
    return rows

EPOCH = datetime.datetime(2000, 1, 1)

def fail(message):
    print(message)
    sys.exit(1)

def check_xlsx(path, rows, per_sheet):
    try:
        import openpyxl
    except ImportError:
        sys.exit(77)
    book = openpyxl.load_workbook(path, read_only=True)
    # Dated by the first sample when the download's time is not known, so that the same
    # recording always gives the same bytes.
    created = EPOCH + datetime.timedelta(seconds=rows[0][0] // 100)
    if book.properties.created != created or book.properties.title != 'DataSet #1':
        fail('properties: %r, %r' % (book.properties.created, book.properties.title))
    sheets = book.sheetnames
    want = max(1, -(-len(rows) // (per_sheet - 1)))
    if sheets != ['Data'] + ['Data %d' % i for i in range(2, want + 1)]:
        fail('sheets %r' % sheets)
    i = 0
    for name in sheets:
        values = book[name].iter_rows(values_only=True)
        if next(values) != ('Time', 'Trigger', 'Ext Rising', 'Ext Falling', 'DIN', 'AIN'):
            fail('header of ' + name)
        count = 0
        for cells in values:
            h, t, r, fa, d, a = rows[i]
            if h >= 0:
                if abs(cells[0] - (EPOCH + datetime.timedelta(milliseconds=10 * h))) > \
                        datetime.timedelta(milliseconds=1):
                    fail('time of row %d: %r' % (i, cells[0]))
            # What a workbook has no number for is the text of the value.
            finite = a == a and abs(a) != float('inf')
            if tuple(cells[1:5]) != (t, r, fa, d) or \
                    (f32(cells[5]) != a if finite else cells[5] not in ('inf', '-inf', 'nan', '-nan')):
                fail('row %d: %r against %r' % (i, cells, rows[i]))
            i += 1
            count += 1
        if count > per_sheet - 1:
            fail('%s has %d rows' % (name, count))
    if i != len(rows):
        fail('%d rows of %d' % (i, len(rows)))

def check_excel(path, rows):
    try:
        import pandas
    except ImportError:
        sys.exit(77)
    frame = pandas.read_csv(path, sep=';', decimal=',', encoding='utf-8-sig')
    if list(frame.columns) != ['Time', 'Trigger', 'Ext Rising', 'Ext Falling', 'DIN', 'AIN']:
        fail('columns %r' % list(frame.columns))
    if len(frame) != len(rows):
        fail('%d rows' % len(frame))
    for i, (h, t, r, fa, d, a) in enumerate(rows):
        got = frame.iloc[i]
        if (got['Trigger'], got['Ext Rising'], got['Ext Falling'], got['DIN']) != (t, r, fa, d):
            fail('row %d: %r' % (i, got))
        if f32(got['AIN']) != a and not (a != a and got['AIN'] != got['AIN']):
            fail('AIN of row %d: %r against %r' % (i, got['AIN'], a))
        if h >= 0:
            when = datetime.datetime.strptime(got['Time'], '%Y-%m-%d %H:%M:%S,%f')
            if when != EPOCH + datetime.timedelta(milliseconds=10 * h):
                fail('time of row %d: %r' % (i, got['Time']))

def check_vcd(path, rows):
    if subprocess.call(['sh', '-c', 'command -v vcd2fst fst2vcd'], stdout=subprocess.DEVNULL):
        sys.exit(77)
    with tempfile.TemporaryDirectory() as folder:
        fst = os.path.join(folder, 'x.fst')
        run = subprocess.run(['vcd2fst', path, fst], capture_output=True, text=True)
        complaint = [l for l in (run.stdout + run.stderr).splitlines()
                     if 'warn' in l.lower() or 'error' in l.lower()]
        if run.returncode != 0 or complaint:
            fail('vcd2fst: %d %s' % (run.returncode, run.stdout + run.stderr))
        back = subprocess.run(['fst2vcd', fst], capture_output=True, text=True, check=True).stdout
    # The values at each time, as GTKWave's own dump tells them.
    names, state, at, timeline = {}, {}, 0, {}
    for line in back.splitlines():
        words = line.split()
        if words[:1] == ['$var']:
            names[words[3]] = words[4]
        elif line.startswith('#'):
            timeline[at] = dict(state)
            at = int(line[1:])
        elif line[:1] in '01' and line[1:] in names:
            state[names[line[1:]]] = int(line[0])
        elif line.startswith('r'):
            value, ident = line[1:].split()
            state[names[ident]] = float(value)
    timeline[at] = dict(state)
    origin, previous = None, 0
    for i, (h, t, r, fa, d, a) in enumerate(rows):
        if h >= 0:
            origin = h if origin is None else origin
            previous = max(previous, h - origin)
        # The last sample at a time is what the dump holds at that time.
        if i + 1 < len(rows):
            following = rows[i + 1][0]
            if following < 0 or origin is None or max(previous, following - origin) == previous:
                continue
        values = max((k for k in timeline if k <= previous), default=0)
        seen = timeline[values]
        for bit in range(8):
            if seen.get('DI%d' % bit) != (d >> bit & 1):
                fail('DI%d at %d (sample %d): %r' % (bit, previous, i, seen))
        if f32(seen['AIN']) != a and not (a != a and seen['AIN'] != seen['AIN']):
            fail('AIN at %d (sample %d): %r against %r' % (previous, i, seen['AIN'], a))

mode, path, want = sys.argv[1], sys.argv[2], expected(sys.argv[3])
if mode == 'xlsx':
    check_xlsx(path, want, int(sys.argv[4]) if len(sys.argv) > 4 else 1048576)
elif mode == 'excel':
    check_excel(path, want)
else:
    check_vcd(path, want)
