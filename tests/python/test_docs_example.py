# The worked example of docs/python.md, run as it stands against the simulator.
import os
import re
import subprocess
import sys
from pathlib import Path

from conftest import CLI

DOC = Path(__file__).resolve().parents[2] / "docs" / "python.md"


def test_the_worked_example_runs(sim, tmp_path):
    example = re.search(r"```python\n(.*?)```", DOC.read_text(), re.S).group(1)
    env = dict(os.environ, VARNIK_PORT=sim.port, VARNIK_OUT=str(tmp_path))
    done = subprocess.run([sys.executable, "-c", example], env=env, capture_output=True,
                          text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert "120000 samples from" in done.stdout
    assert "10 s to 20 s: mean " in done.stdout and "DIN0: " in done.stdout
    assert (tmp_path / "ain.png").read_bytes().startswith(b"\x89PNG")
    assert (tmp_path / "zaznam.xlsx").stat().st_size > 0
    check = subprocess.run([str(CLI), "verify", str(tmp_path / "zaznam.vrec")],
                           capture_output=True, text=True)
    assert check.returncode == 0, check.stdout + check.stderr
