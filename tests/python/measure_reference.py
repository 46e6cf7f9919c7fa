"""The bench's figures worked out with numpy from their definitions, sample by sample, for the
shared table of measurement cases (tests/data/measure-cases.tsv): each sample holds until the
next (never less than nothing); the standard deviation is the population's; edges count from
the first sample's level; a cycle runs from a rising edge to the next, its high time up to the
first falling edge in it; the period is the median of the cycles.

Usage: measure_reference.py RECORDING.csv CASES.tsv   (rewrites the figures of every row)"""
import math
import sys

import numpy as np

FIGURES = ["first", "last", "samples", "seconds", "min", "max", "mean", "rms", "stddev",
           "above", "below", "rising", "falling", "period", "frequency", "duty", "shortest",
           "longest"]
INPUTS = ["from", "to", "input", "high", "low"]


def hundredths(time):
    return time.astype("datetime64[ms]").astype(np.int64) // 10


def nearest(t, target):
    """The sample nearest `target` (hundredths), the earliest stored of equals."""
    return int(np.argmin(np.abs(t - target)))


def figures(time, ain, din, first, last, input, high, low):
    t = hundredths(time)[first:last + 1]
    v = ain[first:last + 1].astype(np.float64)
    held = np.maximum(0, np.diff(t))
    out = {"first": first, "last": last, "samples": last - first + 1,
           "seconds": held.sum() / 100}
    out["min"], out["max"], out["mean"] = v.min(), v.max(), v.mean()
    out["stddev"] = math.sqrt(((v - v.mean()) ** 2).mean())
    out["rms"] = math.sqrt(out["stddev"] ** 2 + out["mean"] ** 2)
    out["above"] = held[v[:-1] > high].sum() / 100 if not math.isnan(high) else math.nan
    out["below"] = held[v[:-1] < low].sum() / 100 if not math.isnan(low) else math.nan
    at = np.concatenate([[0], np.cumsum(held)])
    level = (din[first:last + 1] >> input) & 1
    rises = [at[i] for i in range(1, len(level)) if level[i] and not level[i - 1]]
    falls = [at[i] for i in range(1, len(level)) if not level[i] and level[i - 1]]
    out["rising"], out["falling"] = len(rises), len(falls)
    pulses = []
    for r in rises:
        after = [f for f in falls if f > r]
        nxt = [x for x in rises if x > r]
        if after and (not nxt or after[0] < nxt[0]):
            pulses.append(after[0] - r)
    cycles = np.diff(rises)
    if len(cycles):
        out["period"] = float(np.median(cycles)) / 100
        out["frequency"] = 1 / out["period"]
        high_in = []
        for r, n in zip(rises[:-1], rises[1:]):
            after = [f for f in falls if r < f < n]
            high_in.append(after[0] - r if after else 0)
        out["duty"] = sum(high_in) / cycles.sum()
    else:
        out["period"] = out["frequency"] = out["duty"] = math.nan
    out["shortest"] = min(pulses) / 100 if pulses else math.nan
    out["longest"] = max(pulses) / 100 if pulses else math.nan
    return out


def parse_time(text, t0):
    """Seconds from the first sample, or the clock's "YYYY-MM-DD HH:MM:SS.cc"."""
    try:
        return t0 + round(float(text) * 100)
    except ValueError:
        return int(hundredths(np.datetime64(text.replace(" ", "T"))))


def read_cases(path):
    lines = [l for l in open(path, encoding="utf-8").read().splitlines()
             if l and not l.startswith("#")]
    header = lines[0].split("\t")
    return header, [dict(zip(header, l.split("\t"))) for l in lines[1:]]


def level(text):
    return float(text) if text else math.nan


def case_figures(recording, case):
    t = hundredths(recording.time)
    a = nearest(t, parse_time(case["from"], t[0]))
    b = nearest(t, parse_time(case["to"], t[0]))
    return figures(recording.time, recording.ain, recording.din, min(a, b), max(a, b),
                   int(case["input"]), level(case["high"]), level(case["low"]))


if __name__ == "__main__":
    import varnik
    recording = varnik.open(sys.argv[1])
    header, cases = read_cases(sys.argv[2])
    comments = [l for l in open(sys.argv[2], encoding="utf-8").read().splitlines()
                if l.startswith("#")]
    with open(sys.argv[2], "w", encoding="utf-8") as out:
        out.write("\n".join(comments) + "\n")
        out.write("\t".join(INPUTS + FIGURES) + "\n")
        for case in cases:
            f = case_figures(recording, case)
            out.write("\t".join([case[k] for k in INPUTS] +
                                ["" if isinstance(f[k], float) and math.isnan(f[k]) else repr(f[k])
                                 if isinstance(f[k], float) else str(f[k]) for k in FIGURES])
                      + "\n")
