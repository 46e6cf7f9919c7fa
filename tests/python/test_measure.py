# measure on the shared table of bench cases (tests/data/measure-cases.tsv), which the GUI's
# bench tests check too: varnik.measure and varnik-cli measure --json give the table's figures,
# and the table's figures are what numpy makes of the definitions.
import json
import math
import subprocess
from pathlib import Path

import pytest

import measure_reference as reference
import varnik
from conftest import CLI

DATA = Path(__file__).resolve().parents[1] / "data"
RECORDING = DATA / "measure-recording.csv"
HEADER, CASES = reference.read_cases(DATA / "measure-cases.tsv")
IDS = ["%s..%s DIN%s" % (c["from"], c["to"], c["input"]) for c in CASES]


def expected(case, name):
    text = case[name]
    return math.nan if text == "" else float(text)


def same(a, b):
    return (math.isnan(a) and math.isnan(b)) or a == pytest.approx(b, rel=1e-12, abs=1e-12)


def moment(text):
    try:
        return float(text)
    except ValueError:
        return text


@pytest.mark.parametrize("case", CASES, ids=IDS)
def test_measure_gives_the_tables_figures(case):
    recording = varnik.open(RECORDING)
    got = varnik.measure(recording, moment(case["from"]), moment(case["to"]),
                         input=int(case["input"]),
                         high=float(case["high"]) if case["high"] else None,
                         low=float(case["low"]) if case["low"] else None)
    for name in reference.FIGURES:
        assert same(float(got[name]), expected(case, name)), (name, got[name], case[name])


@pytest.mark.parametrize("case", CASES, ids=IDS)
def test_cli_measure_json_gives_the_tables_figures(case):
    args = [str(CLI), "measure", str(RECORDING), "--from", case["from"], "--to", case["to"],
            "--input", "DIN" + case["input"], "--json"]
    for level in ("high", "low"):
        if case[level]:
            args += ["--" + level, case[level]]
    done = subprocess.run(args, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    got = json.loads(done.stdout)
    keys = {"first": "First", "last": "Last", "samples": "Samples", "seconds": "Seconds",
            "min": "Min", "max": "Max", "mean": "Mean", "rms": "Rms", "stddev": "StdDev",
            "above": "SecondsAbove", "below": "SecondsBelow", "rising": "Rising",
            "falling": "Falling", "period": "Period", "frequency": "Frequency", "duty": "Duty",
            "shortest": "ShortestPulse", "longest": "LongestPulse"}
    for name, key in keys.items():
        value = math.nan if got[key] is None else float(got[key])
        assert same(value, expected(case, name)), (name, got[key], case[name])


@pytest.mark.parametrize("case", CASES, ids=IDS)
def test_the_table_is_what_the_definitions_give(case):
    figures = reference.case_figures(varnik.open(RECORDING), case)
    for name in reference.FIGURES:
        assert same(float(figures[name]), expected(case, name)), name


def test_measure_refuses_what_it_cannot_measure():
    recording = varnik.open(RECORDING)
    with pytest.raises(ValueError):
        varnik.measure(recording, 0, 1, input=8)
    done = subprocess.run([str(CLI), "measure", str(RECORDING), "--from", "soon", "--to", "1"],
                          capture_output=True, text=True)
    assert done.returncode == 2
    assert "--from takes seconds from the first sample" in done.stderr
    done = subprocess.run([str(CLI), "measure", str(RECORDING), "--to", "1"],
                          capture_output=True, text=True)
    assert done.returncode == 2 and "measure needs --from and --to" in done.stderr
