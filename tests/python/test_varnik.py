# The varnik package against the simulator: the same bytes on the wire as varnik-cli for the same
# errands, Ctrl+C during a download, each exception type from the simulator's faults, and
# varnik.open against the files the program writes, value for value.
import datetime
import os
import signal
import threading
import time

import numpy as np
import pytest

import varnik


ERRANDS = [
    ("catalog", lambda i: i.catalog(), ["catalog"]),
    ("download", lambda i: i.download(2), ["download", "2", "-o", os.devnull]),
    ("config_get", lambda i: i.settings, ["config", "get"]),
    ("clock_get", lambda i: i.clock(), ["clock", "get"]),
    ("clock_set", lambda i: i.set_clock(datetime.datetime(2008, 5, 5, 13, 5, 9, 250000)),
     ["clock", "set", "2008-05-05 13:05:09.25"]),
    ("errors", lambda i: i.errors(), ["errors"]),
    ("bank_save", lambda i: i.save_bank(3), ["bank", "save", "3"]),
    ("bank_recall", lambda i: i.recall_bank(0), ["bank", "recall", "0"]),
    ("query", lambda i: i.query(":TRIG:COUN?"), ["query", ":TRIG:COUN?"]),
]


@pytest.mark.parametrize("name,errand,cli", ERRANDS, ids=[e[0] for e in ERRANDS])
def test_same_wire_as_the_cli(sim_factory, name, errand, cli):
    by_cli = sim_factory(name="cli")
    done = by_cli.cli(*cli)
    assert done.returncode == 0, done.stderr
    expected = by_cli.received(1)
    assert expected
    by_python = sim_factory(name="python")
    with varnik.Instrument(by_python.port) as instrument:
        errand(instrument)
    assert by_python.received(len(expected)) == expected


def test_config_set_writes_what_the_cli_writes(sim_factory):
    by_cli = sim_factory(name="cli")
    assert by_cli.cli("config", "set", "Count=7", "Timer=0.5").returncode == 0
    expected = by_cli.received(1)
    by_python = sim_factory(name="python")
    with varnik.Instrument(by_python.port) as instrument:
        settings = instrument.settings
        settings.count = 7
        settings.timer = 0.5
        instrument.settings = settings
        assert instrument.settings.count == 7
    assert by_python.received(len(expected)).startswith(expected)


def test_download_equals_the_cli_download(sim, tmp_path):
    target = tmp_path / "one.vrec"
    assert sim.cli("download", "1", "--format", "rec", "-o", str(target)).returncode == 0
    with varnik.Instrument(sim.port) as instrument:
        got = instrument.download(1)
        chunks = list(instrument.download_chunks(1, chunk=50000))
    stored = varnik.open(target)
    assert len(got) == len(stored) == 120000
    assert got.samples.tobytes() == stored.samples.tobytes()
    assert b"".join(c.tobytes() for c in chunks) == got.samples.tobytes()


def test_ctrl_c_during_a_download_then_the_next_is_right(sim_factory):
    sim = sim_factory(pacing=True)
    with varnik.Instrument(sim.port) as instrument:
        reference = instrument.download(0)
        timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
        timer.start()
        started = time.monotonic()
        with pytest.raises(KeyboardInterrupt):
            instrument.download(1)  # 120,000 samples: about 45 s at the line's rate
        assert time.monotonic() - started < 5
        again = instrument.download(0)
        assert again.samples.tobytes() == reference.samples.tobytes()


@pytest.mark.parametrize("faults,kind,check", [
    (["--refuse", "*SAV"], varnik.InstrumentError,
     lambda e: e.line == '-222,"Data out of range"'
     and str(e) == 'Nelze uložit nastavení\n-222,"Data out of range"'),
    (["--bad-header"], varnik.ProtocolError,
     lambda e: e.kind == "invalid_block_header"
     and str(e) == "Nelze načíst seznam záznamů\nNeplatná hlavička bloku dat"),
], ids=["refusal", "bad_header"])
def test_exception_types_from_the_simulators_faults(sim_factory, faults, kind, check):
    sim = sim_factory(*faults)
    with varnik.Instrument(sim.port) as instrument:
        with pytest.raises(kind) as caught:
            if "--refuse" in faults:
                instrument.save_bank(1)
            else:
                instrument.catalog()
    assert check(caught.value), str(caught.value)
    assert isinstance(caught.value, varnik.VarnikError)


def test_a_missing_port_is_a_port_error(tmp_path):
    with pytest.raises(varnik.PortError) as caught:
        varnik.Instrument(str(tmp_path / "no-such-port"))
    assert str(caught.value).startswith("Nelze se připojit k portu ")
    assert caught.value.reason


def test_a_damaged_file_is_refused_with_the_programs_text(sim, tmp_path):
    target = tmp_path / "zaznam.vrec"
    assert sim.cli("download", "0", "--format", "rec", "-o", str(target)).returncode == 0
    data = bytearray(target.read_bytes())
    data[-20] ^= 1
    target.write_bytes(bytes(data))
    with pytest.raises(varnik.VarnikError) as caught:
        varnik.open(target)
    assert str(caught.value).startswith("Nelze otevřít soubor " + str(target) + "\n")


@pytest.mark.parametrize("fmt,ext", [("rec", "vrec"), ("csv", "csv")])
def test_open_equals_the_files_the_program_writes(sim, tmp_path, fmt, ext):
    target = tmp_path / ("two." + ext)
    assert sim.cli("download", "2", "--format", fmt, "-o", str(target)).returncode == 0
    with varnik.Instrument(sim.port) as instrument:
        wire = instrument.download(2)
    opened = varnik.open(target)
    assert opened.ain.dtype == np.float32 and opened.din.dtype == np.uint8
    assert opened.time.dtype == np.dtype("datetime64[ms]")
    np.testing.assert_array_equal(opened.din, wire.din)
    np.testing.assert_array_equal(opened.trigger, wire.trigger)
    np.testing.assert_array_equal(opened.ext_rising, wire.ext_rising)
    np.testing.assert_array_equal(opened.time, wire.time)
    if fmt == "rec":
        np.testing.assert_array_equal(opened.ain, wire.ain)
        assert opened.info["catalog_index"] == 2
    else:  # the CSV holds AIN to the millivolt
        np.testing.assert_allclose(opened.ain, wire.ain, atol=0.0005)
    # Each CSV line against the time column.
    if fmt == "csv":
        first = target.read_text().splitlines()[0]
        stamp = opened.time[0].astype(datetime.datetime)
        assert first.startswith(stamp.strftime("%Y.%m.%d %H:%M:%S."))
    assert opened.seconds[0] == 0.0


@pytest.mark.parametrize("fmt", varnik.FORMATS)
def test_save_writes_what_convert_writes(sim, tmp_path, fmt):
    source = tmp_path / "source.vrec"
    assert sim.cli("download", "2", "--format", "rec", "-o", str(source)).returncode == 0
    by_cli = tmp_path / ("cli." + fmt)
    import subprocess
    from conftest import CLI
    done = subprocess.run([str(CLI), "convert", str(source), str(by_cli), "--format", fmt],
                          capture_output=True)
    assert done.returncode == 0, done.stderr
    by_python = tmp_path / ("python." + fmt)
    varnik.open(source).save(by_python, format=fmt)
    if fmt in ("xlsx",):  # a workbook carries its time of writing; compare the cells
        openpyxl = pytest.importorskip("openpyxl")
        cells = lambda p: [[c.value for c in row] for row in openpyxl.load_workbook(p).active.rows]
        assert cells(by_python) == cells(by_cli)
    else:
        assert by_python.read_bytes() == by_cli.read_bytes()


def test_columns_are_views_of_one_array(sim, tmp_path):
    target = tmp_path / "one.vrec"
    assert sim.cli("download", "1", "--format", "rec", "-o", str(target)).returncode == 0
    recording = varnik.open(target)
    for column in (recording.ain, recording.din, recording.trigger):
        assert np.shares_memory(column, recording.samples)


def test_chunks_come_while_the_download_runs_and_ctrl_c_ends_it(sim_factory):
    sim = sim_factory(pacing=True)
    with varnik.Instrument(sim.port) as instrument:
        reference = instrument.download(0)
        started = time.monotonic()
        chunks = instrument.download_chunks(1, chunk=1000)  # 120,000 samples, some 42 s paced
        first = next(chunks)
        assert len(first) == 1000 and first.dtype == varnik.SAMPLE_DTYPE
        assert time.monotonic() - started < 5
        with pytest.raises(varnik.VarnikError, match="busy"):
            instrument.catalog()
        timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
        timer.start()
        with pytest.raises(KeyboardInterrupt):
            for _ in chunks:
                pass
        assert time.monotonic() - started < 10
        again = instrument.download(0)
        assert again.samples.tobytes() == reference.samples.tobytes()


def test_leaving_the_chunks_early_frees_the_line(sim):
    with varnik.Instrument(sim.port) as instrument:
        whole = instrument.download(1)
        other = instrument.download(2)
        for piece in instrument.download_chunks(1, chunk=10000):
            assert piece.tobytes() == whole.samples[:10000].tobytes()
            break
        assert instrument.download(2).samples.tobytes() == other.samples.tobytes()
        joined = b"".join(p.tobytes() for p in instrument.download_chunks(2, chunk=64))
        assert joined == other.samples.tobytes()


def test_an_exception_in_the_progress_callback_ends_the_download_and_reaches_the_caller(sim):
    calls = []

    def progress(received, announced):
        calls.append((received, announced))
        raise RuntimeError("enough")

    with varnik.Instrument(sim.port) as instrument:
        with pytest.raises(RuntimeError, match="enough"):
            instrument.download(1, progress=progress)
        assert calls[0][1] == 120000
        assert len(instrument.download(2)) == 500  # the line is clean again
