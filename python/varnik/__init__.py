"""The Varnik recording instrument and its recordings from Python.

varnik.open(path) reads a recording file (its SHA-256 checked) or the program's CSV;
varnik.Instrument(port) talks to the instrument over the program's own session code.
"""

from dataclasses import asdict, dataclass

import numpy as np

from . import _varnik
from .errors import InstrumentError, PortError, ProtocolError, VarnikError

__all__ = ["open", "measure", "Recording", "Instrument", "TriggerSettings", "list_ports", "VarnikError",
           "InstrumentError", "ProtocolError", "PortError", "SAMPLE_DTYPE"]

# One sample as it arrives from the instrument: sixteen bytes, AIN in native order.
SAMPLE_DTYPE = np.dtype([("trigger", "u1"), ("ext_rising", "u1"), ("ext_falling", "u1"),
                         ("reserved", "u1"), ("stamp", "u1", (7,)), ("din", "u1"),
                         ("ain", "<f4")])

FORMATS = ("csv", "excel", "xlsx", "vcd", "rec")


class Recording:
    """A recording's samples and where they came from.

    The samples are held once, as a structured array (`samples`); `ain`, `din`, `trigger`,
    `ext_rising` and `ext_falling` are views of it, not copies. `time` (datetime64[ms], the
    instrument's clock) and `seconds` (float64, from the first sample) are computed when first
    asked for.
    """

    def __init__(self, samples, info):
        self._raw = samples
        self.samples = samples.view(SAMPLE_DTYPE)
        self.info = dict(info)
        self._time = None

    def __len__(self):
        return len(self.samples)

    @property
    def ain(self):
        return self.samples["ain"]

    @property
    def din(self):
        return self.samples["din"]

    @property
    def trigger(self):
        return self.samples["trigger"]

    @property
    def ext_rising(self):
        return self.samples["ext_rising"]

    @property
    def ext_falling(self):
        return self.samples["ext_falling"]

    @property
    def time(self):
        if self._time is None:
            self._time = _varnik.stamps_ms(self._raw).view("datetime64[ms]")
        return self._time

    @property
    def seconds(self):
        t = self.time.astype("int64")
        if len(t) == 0:
            return np.zeros(0)
        return (t - t[0]) / 1000.0

    def to_pandas(self):
        """A pandas DataFrame of the columns (a copy, as pandas makes one)."""
        import pandas as pd
        return pd.DataFrame({"time": self.time, "seconds": self.seconds, "trigger": self.trigger,
                             "ext_rising": self.ext_rising, "ext_falling": self.ext_falling,
                             "din": self.din, "ain": self.ain})

    def save(self, path, format=None):
        """Writes the recording as the program's "Uložit jako" does: csv (the program's CSV),
        excel, xlsx, vcd or rec (a recording file). Without `format`, by the path's extension."""
        if format is None:
            ext = str(path).rsplit(".", 1)[-1].lower()
            format = {"csv": "csv", "xlsx": "xlsx", "vcd": "vcd", "vrec": "rec"}.get(ext)
            if format is None:
                raise ValueError("say the format: '%s' ends in none of .csv, .xlsx, .vcd, .vrec"
                                 % path)
        raw = np.ascontiguousarray(self.samples).view("V16")
        _varnik.save(raw, self.info, str(path), format)


def open(path):
    """Reads a recording file (.vrec, its SHA-256 checked) or the program's CSV."""
    samples, info = _varnik.open(str(path))
    return Recording(samples, info)


def _moment(value):
    """(value, absolute): seconds from the first sample, or ms since 1970 of a date-time."""
    if isinstance(value, (int, float, np.integer, np.floating)):
        return float(value), False
    if isinstance(value, str):
        value = value.replace(" ", "T")
    return float(np.datetime64(value, "ms").astype(np.int64)), True


def measure(recording, start, end, input=0, high=None, low=None):
    """The bench's figures between `start` and `end`, with its cursors on the samples nearest
    them: each seconds from the first sample, or a date-time of the instrument's clock (a
    datetime, numpy.datetime64 or "2026-05-01 12:00:03.25"). `input` is the digital input 0 to 7
    (or "DIN3"); `high` and `low` the analog levels in volts. A dict: first, last, samples,
    gaps, seconds, min, max, mean, rms, stddev, above, below (seconds), input, rising, falling,
    period (s), frequency (Hz), duty (0 to 1), shortest, longest (pulses, s); NaN for none."""
    if isinstance(input, str):
        digits = input.upper().replace("DIN", "").replace("DI", "")
        input = int(digits) if digits.isdigit() else -1
    f, fa = _moment(start)
    t, ta = _moment(end)
    raw = np.ascontiguousarray(recording.samples).view("V16")
    return _varnik.measure(raw, f, fa, t, ta, int(input),
                           float("nan") if high is None else float(high),
                           float("nan") if low is None else float(low))


def list_ports():
    """The serial ports present, as the program's connect dialog lists them."""
    return _varnik.list_ports()


_SOURCES = ("IMM", "TIM", "EXT", "ALRL", "ALRH", "BUS", "USR")


@dataclass
class TriggerSettings:
    """The eight trigger settings; trigger_source is a set of IMM, TIM, EXT, ALRL, ALRH, BUS,
    USR."""
    trigger_source: frozenset
    count: int
    timer: float
    ext_rising: int
    ext_falling: int
    alarm_low: float
    alarm_high: float
    alarm_tint: float

    @classmethod
    def _from(cls, d):
        d = dict(d)
        d["trigger_source"] = frozenset(s for i, s in enumerate(_SOURCES)
                                        if d["trigger_source"] & (1 << i))
        return cls(**d)

    def _to(self):
        d = asdict(self)
        mask = 0
        for s in self.trigger_source:
            mask |= 1 << _SOURCES.index(s)
        d["trigger_source"] = mask
        return d


class Instrument:
    """The instrument on a serial port, set up as the program's "Připojit" does.

    Every exchange runs without the GIL; Ctrl+C during one raises KeyboardInterrupt and leaves
    the line to be waited out before the next command.
    """

    def __init__(self, port, baudrate=460800):
        self.port = port
        self.baudrate = baudrate
        self._native = _varnik.Instrument(port, baudrate)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        self._native.close()

    def catalog(self):
        """The recordings on the card: a list of dicts (records, trigger_source, timer, ...)."""
        return self._native.catalog()

    def download(self, index, progress=None):
        """The recording at catalog position `index`, as a Recording. `progress(received,
        announced)` is called every few thousand samples; an exception in it ends the download."""
        samples = self._native.download(index, progress)
        info = {"caption": "", "catalog_index": index, "downloaded": "", "port": self.port,
                "baudrate": self.baudrate, "program": ""}
        return Recording(samples, info)

    def download_chunks(self, index, chunk=65536):
        """The same download in pieces of `chunk` samples while they arrive: structured arrays
        (SAMPLE_DTYPE) of their own. Ctrl+C while waiting for one raises KeyboardInterrupt;
        leaving the loop early cancels the rest. No other command runs until it ends."""
        stream = self._native.stream(index, chunk)
        try:
            for piece in stream:
                yield piece.view(SAMPLE_DTYPE)
        finally:
            stream.close()

    @property
    def settings(self):
        return TriggerSettings._from(self._native.read_settings())

    @settings.setter
    def settings(self, value):
        self._native.write_settings(value._to())

    def clock(self):
        """The instrument's date and time, as the clock window shows them."""
        return self._native.clock()

    def set_clock(self, when):
        """Sets the clock to a datetime.datetime (local time), time first, then date."""
        self._native.set_clock(when.year, when.month, when.day, when.hour, when.minute,
                               when.second, when.microsecond // 1000)

    def errors(self):
        """Reads (and so empties) the error queue."""
        return self._native.errors()

    def save_bank(self, bank):
        self._native.bank(True, bank)

    def recall_bank(self, bank):
        self._native.bank(False, bank)

    def start(self):
        self._native.start()

    def abort(self):
        self._native.abort()

    def erase(self):
        """Erases every recording on the card."""
        self._native.erase()

    def query(self, line):
        return self._native.query(line)

    def send(self, line):
        self._native.send(line)
