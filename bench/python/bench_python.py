#!/usr/bin/python3
"""The varnik Python package side by side with what a script would otherwise use, in interleaved
rounds, medians with min and max:

- varnik.open of a 10 M-sample recording file, hash checked, against a numpy memory map of the
  same layout (no hash) and against sha256sum of the same bytes; and its peak memory against the
  data's size;
- a download of the simulator's 120,000-sample recording through varnik.Instrument against
  varnik-cli and against pyvisa-py, each run as its user runs it, from start to exit.

Rows are "| figure | median (min-max, n) | target | met |" as the other benchmarks print them.
Environment: VARNIK_BUILD, the build folder (default: the parent of this script's folder)."""
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

# Run from the build folder's bench/ (scripts/bench.sh) or with VARNIK_BUILD.
BUILD = Path(os.environ.get("VARNIK_BUILD", Path(__file__).resolve().parents[1]))
PY = "/usr/bin/python3"
ENV = dict(os.environ, PYTHONPATH=str(BUILD / "python"))
SAMPLES = 10_000_000
ROUNDS = 5


def row(figure, values, fmt, unit, target=None, met=None):
    med, lo, hi = statistics.median(values), min(values), max(values)
    f = lambda v: fmt % v
    cells = "%s %s (%s\u2013%s, n=%d)" % (f(med), unit, f(lo), f(hi), len(values))
    print("| %s | %s | %s | %s |" % (figure, cells, target or "\u2013",
                                     "\u2013" if met is None else ("yes" if met(med) else "NO")),
          flush=True)


def child(code, *args):
    """Runs `code` in a fresh Debian python; its last stdout line, split."""
    out = subprocess.run([PY, "-c", code, *args], env=ENV, capture_output=True, text=True,
                         check=True).stdout
    return out.split("\n")[-2].split()


# The peak is the kernel's high-water mark of the resident set, less what the interpreter and
# numpy held before the open.
OPEN = """
import sys, time
import numpy, varnik
def kib(key):
    return next(int(l.split()[1]) for l in open('/proc/self/status') if l.startswith(key))
before = kib('VmRSS')
start = time.perf_counter()
r = varnik.open(sys.argv[1])
seconds = time.perf_counter() - start
assert len(r) == %d and r.ain[-1] == r.ain[-1]
print(seconds, (kib('VmHWM') - before) * 1024)
""" % SAMPLES

MEMMAP = """
import sys, time
import numpy as np
start = time.perf_counter()
data = open(sys.argv[1], 'rb').read(16)
m = int.from_bytes(data[12:16], 'little')
n = int(np.fromfile(sys.argv[1], dtype='<u8', count=1, offset=16 + m)[0])
samples = np.memmap(sys.argv[1], dtype=[('head', 'V12'), ('ain', '>f4')], mode='r',
                    offset=24 + m, shape=(n,))
ain = np.asarray(samples['ain'], dtype=np.float32)  # what a user then works with
print(time.perf_counter() - start)
"""


def make_recording(path):
    sys.path.insert(0, str(BUILD / "python"))
    import numpy as np
    import varnik
    samples = np.zeros(SAMPLES, dtype=varnik.SAMPLE_DTYPE)
    i = np.arange(SAMPLES)
    samples["trigger"] = 2
    samples["din"] = i & 0xFF
    samples["ain"] = (i % 1000).astype(np.float32) / 100
    hundredths = i % 100
    seconds = (i // 100) % 60
    samples["stamp"][:, 0] = (seconds // 10) << 4 | seconds % 10
    samples["stamp"][:, 1:6] = [0x30, 0x12, 0x04, 0x01, 0x27]
    samples["stamp"][:, 6] = hundredths
    info = {"caption": "bench", "catalog_index": None, "downloaded": "", "port": "",
            "baudrate": 0, "program": ""}
    varnik.Recording(samples.view("V16"), info).save(path, format="rec")


def bench_open(folder):
    path = str(folder / "ten-million.vrec")
    make_recording(path)
    size = os.path.getsize(path)
    data_bytes = SAMPLES * 16
    opened, peaks, mapped, hashed = [], [], [], []
    for _ in range(ROUNDS):
        seconds, peak = child(OPEN, path)
        opened.append(float(seconds))
        peaks.append(float(peak) / data_bytes)
        mapped.append(float(child(MEMMAP, path)[0]))
        start = time.perf_counter()
        subprocess.run(["sha256sum", path], check=True, capture_output=True)
        hashed.append(time.perf_counter() - start)
    print("varnik.open of %d samples (%d bytes)" % (SAMPLES, size))
    row("varnik.open 10 M, hash checked", [s * 1000 for s in opened], "%.0f", "ms", "<= 500",
        lambda m: m <= 500)
    row("varnik.open 10 M: peak memory / data", peaks, "%.2f", "x", "<= 1.30",
        lambda m: m <= 1.30)
    row("numpy memory map 10 M, no hash (AIN taken out)", [s * 1000 for s in mapped], "%.0f",
        "ms")
    row("sha256sum of the same bytes", [s * 1000 for s in hashed], "%.0f", "ms")
    row("varnik.open / sha256sum", [a / b for a, b in zip(opened, hashed)], "%.2f", "x")


# Connect and download, timed inside the script: what a script waits for once it has started
# and imported numpy (a fixed cost of every script, shown start to exit beside it).
DOWNLOAD = """
import sys, time
import varnik
start = time.perf_counter()
with varnik.Instrument(sys.argv[1]) as instrument:
    n = len(instrument.download(int(sys.argv[2])))
print(n, time.perf_counter() - start)
"""


def timed(args, env=None, inside=None):
    start = time.perf_counter()
    done = subprocess.run(args, check=True, capture_output=True, env=env, text=True)
    if inside is not None:
        inside.append(float(done.stdout.split()[-1]))
    return time.perf_counter() - start


def bench_download(folder):
    link = folder / "tty"
    sim = subprocess.Popen([str(BUILD / "simulator" / "varnik-sim"), "--demo", "--no-pacing",
                            "--card", str(folder / "card"), "--link", str(link)],
                           stdout=subprocess.PIPE)
    sim.stdout.readline()
    try:
        contenders = {
            "varnik-cli download --format rec": [str(BUILD / "app" / "varnik-cli"), "--port",
                                                 str(link), "-q", "download", "1", "--format",
                                                 "rec", "-o", str(folder / "cli.vrec")],
            "varnik.Instrument.download": [PY, "-c", DOWNLOAD, str(link), "1"],
        }
        pyvisa = Path(__file__).resolve().with_name("read_pyvisa.py")
        if subprocess.run([PY, "-c", "import pyvisa_py"], capture_output=True).returncode == 0:
            contenders["pyvisa-py query_binary_values"] = [PY, str(pyvisa), str(link), "1"]
        else:
            print("pyvisa-py is missing (install-deps.sh bench)")
        times = {name: [] for name in contenders}
        inside = []
        for _ in range(ROUNDS):
            for name, args in contenders.items():
                python = name == "varnik.Instrument.download"
                times[name].append(timed(args, ENV, inside if python else None))
        for name, values in times.items():
            row("download 120 k unpaced, start to exit: " + name, [v * 1000 for v in values],
                "%.0f", "ms")
        cli = times["varnik-cli download --format rec"]
        row("download 120 k unpaced: varnik.Instrument in the script (connect, download)",
            [v * 1000 for v in inside], "%.0f", "ms")
        row("download 120 k: varnik.Instrument in the script / varnik-cli start to exit",
            [a / b for a, b in zip(inside, cli)], "%.2f", "x", "<= 1.05", lambda m: m <= 1.05)
        row("download 120 k: python3 start to exit / varnik-cli start to exit",
            [a / b for a, b in zip(times["varnik.Instrument.download"], cli)], "%.2f", "x")
        if "pyvisa-py query_binary_values" in times:
            row("download 120 k: pyvisa-py / varnik.Instrument",
                [a / b for a, b in zip(times["pyvisa-py query_binary_values"],
                                       times["varnik.Instrument.download"])], "%.2f", "x")
    finally:
        sim.terminate()
        sim.wait()


with tempfile.TemporaryDirectory(dir=".") as scratch:
    bench_open(Path(scratch).resolve())
    bench_download(Path(scratch).resolve())
