# Fixtures of the varnik package's tests: the simulator on a pseudo-terminal with a trace, and
# varnik-cli beside it, both from the build tree (VARNIK_BUILD).
import os
import subprocess
import time
from pathlib import Path

import pytest

BUILD = Path(os.environ.get("VARNIK_BUILD", Path(__file__).resolve().parents[2] / "build"))
SIM = BUILD / "simulator" / "varnik-sim"
CLI = BUILD / "app" / "varnik-cli"


def traced_rx(trace):
    """The bytes the simulator received, from its trace ("%12.6f rx <hex> text")."""
    out = bytearray()
    if not trace.exists():
        return bytes(out)
    for line in trace.read_text(encoding="latin-1").splitlines():
        if len(line) >= 16 and line[13:15] == "rx":
            out += bytes(int(h, 16) for h in line[16:64].split())
    return bytes(out)


class Sim:
    def __init__(self, folder, *faults, pacing=False):
        self.folder = folder
        self.trace = folder / "trace"
        self.link = folder / "tty"
        args = [str(SIM), "--demo", "--card", str(folder / "card"), "--link", str(self.link),
                "--trace", str(self.trace)] + list(faults)
        if not pacing:
            args.append("--no-pacing")
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.proc.stdout.readline()  # the pseudo-terminal's path: it is up
        self.port = str(self.link)

    def received(self, at_least=0):
        deadline = time.monotonic() + 5
        data = traced_rx(self.trace)
        while len(data) < at_least and time.monotonic() < deadline:
            time.sleep(0.005)
            data = traced_rx(self.trace)
        return data

    def cli(self, *args):
        return subprocess.run([str(CLI), "--port", self.port, "--baud", "460800", "-q", *args],
                              capture_output=True)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)


@pytest.fixture
def sim_factory(tmp_path):
    started = []

    def start(*faults, pacing=False, name="sim"):
        folder = tmp_path / name
        folder.mkdir()
        s = Sim(folder, *faults, pacing=pacing)
        started.append(s)
        return s

    yield start
    for s in started:
        s.stop()


@pytest.fixture
def sim(sim_factory):
    return sim_factory()
