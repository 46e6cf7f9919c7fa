#!/usr/bin/python3
"""The fleet run: many simulated instruments synced into one archive over many runs, with faults.

Each instrument is a varnik-sim on a pseudo-terminal with a card kept in a file, on which new
recordings appear between runs. Each run syncs a few instruments at once into one archive, with
faults injected: the simulator vanishing in the middle of a block, the sync killed at a random
moment, a full disk under the archive, the PostgreSQL server restarted during the sync, an archived
file damaged on the disk. Some syncs ask for the card to be erased after verification. Afterwards every recording that was ever on a
card must be in the archive under its right hash, no file stored twice, and no card may ever have
been erased while one of its recordings was missing from the archive.

Usage: fleet-run.py --cli varnik-cli --sim varnik-sim [--instruments 20] [--runs 1000]
                    [--db sqlite|postgresql] [--seed N] [--work FOLDER]
The exit status is 0 when every check holds; the figures go to standard output.
"""

import argparse
import hashlib
import json
import os
import random
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time

CARD_MAGIC = b"VARNIKCARD"
RECORDING_MAGIC = b"\x89VREC\r\n\x1a"
SETTINGS = struct.pack("<BIfBBfff", 0x02, 0, 0.01, 0, 0, 0.0, 5.0, 0.0)


def bcd(value):
    return (value // 10) << 4 | value % 10


def make_recording(rng, count):
    """The samples of a new recording as the wire carries them, with sound time stamps."""
    day, hour = rng.randint(1, 28), rng.randint(0, 23)
    base = rng.randint(0, 3000)
    out = bytearray()
    for i in range(count):
        second = (base + i) % 60
        minute = ((base + i) // 60) % 60
        analog = struct.pack(">f", rng.uniform(-10, 10))
        out += bytes([0x02, rng.randrange(256), rng.randrange(256), 0, bcd(second), bcd(minute),
                      bcd(hour), bcd(day), bcd(rng.randint(1, 12)), bcd(26), i % 100,
                      rng.randrange(256)]) + analog
    return bytes(out)


def archive_hash(samples):
    """The name the archive gives a recording: the SHA-256 of its recording file."""
    body = RECORDING_MAGIC + struct.pack("<II", 1, 0) + struct.pack("<Q", len(samples) // 16)
    body += samples
    whole = body + hashlib.sha256(body).digest()
    return hashlib.sha256(whole).hexdigest()


def write_card(path, recordings):
    data = CARD_MAGIC + struct.pack("<HI", 1, len(recordings))
    for samples in recordings:
        data += SETTINGS + struct.pack("<Q", len(samples) // 16) + samples
    tmp = path + ".new"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def read_card(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:10] == CARD_MAGIC, path
    (count,) = struct.unpack_from("<I", data, 12)
    at, recordings = 16, []
    for _ in range(count):
        at += len(SETTINGS)
        (samples,) = struct.unpack_from("<Q", data, at)
        at += 8
        recordings.append(data[at:at + samples * 16])
        at += samples * 16
    return recordings


class Instrument:
    def __init__(self, fleet, number):
        self.fleet = fleet
        self.name = "inst%02d" % number
        self.card = os.path.join(fleet.work, self.name + ".card")
        self.link = os.path.join(fleet.work, self.name + ".tty")
        self.process = None
        self.ever = set()  # the archive hashes of every recording ever on its card
        write_card(self.card, [])

    def start(self, vanish_after=None):
        self.stop()
        args = [self.fleet.sim, "--card", self.card, "--link", self.link, "--no-pacing"]
        if vanish_after is not None:
            args += ["--vanish-after", str(vanish_after)]
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.process.stdout.readline()  # the slave's path: it serves from now on

    def stop(self):
        if self.process:
            if self.process.poll() is None:
                self.process.send_signal(signal.SIGTERM)
            self.process.wait()
            self.process = None

    def add_recordings(self, rng, shared):
        """New recordings appear on the card (the simulator saves it when it stops)."""
        self.stop()
        recordings = read_card(self.card)
        for _ in range(rng.randint(1, 3)):
            if shared and rng.random() < 0.15:
                samples = rng.choice(shared)  # the same samples as another instrument's
            else:
                size = rng.choice([0, 1, 50, 400, 2000, 6000] + ([40000] if rng.random() < 0.1 else []))
                samples = make_recording(rng, size)
                shared.append(samples)
            recordings.append(samples)
            self.ever.add(archive_hash(samples))
        write_card(self.card, recordings)
        self.start()


class Fleet:
    def __init__(self, args):
        self.args = args
        self.cli, self.sim = args.cli, args.sim
        self.work = args.work or tempfile.mkdtemp(prefix="varnik-fleet-", dir="/tmp")
        os.makedirs(self.work, exist_ok=True)
        os.chmod(self.work, 0o755)
        self.archive = os.path.join(self.work, "archive")
        os.makedirs(self.archive, exist_ok=True)
        self.mounted = False
        if os.geteuid() == 0 and not args.no_mount:
            # A small disk of its own, which the full-disk fault fills.
            self.mounted = subprocess.call(["mount", "-t", "tmpfs", "-o", "size=%dm" % args.disk_mb,
                                            "tmpfs", self.archive]) == 0
        self.pg = None
        self.db = []
        if args.db == "postgresql":
            self.pg = os.path.join(self.work, "pg")
            script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                  "support", "pg-server.sh")
            self.pg_script = os.path.normpath(script)
            url = subprocess.check_output([self.pg_script, "start", self.pg], text=True).strip()
            self.db = ["--db", url]
        self.counts = {k: 0 for k in ("syncs", "ok", "failed", "killed", "vanished", "full_disk",
                                      "db_restarts", "erase_asked", "erased", "refused_erase",
                                      "new_recordings", "spoiled", "fetched_again")}
        self.violations = []
        self.ballast = os.path.join(self.archive, "ballast")
        self.instruments = []
        self.refusals = []  # why erases were refused, for the report

    def close(self):
        if self.pg:
            subprocess.call([self.pg_script, "stop", self.pg], stdout=subprocess.DEVNULL)
        if self.mounted:
            subprocess.call(["umount", self.archive])
        if not self.args.keep:
            shutil.rmtree(self.work, ignore_errors=True)

    def sync_command(self, instrument, erase):
        args = [self.cli, "--port", instrument.link, "-q", "sync", "--archive", self.archive,
                "--name", instrument.name] + self.db
        if erase:
            args.append("--erase-after-verify")
        return args

    def fill_disk(self):
        if self.mounted:
            st = os.statvfs(self.archive)
            free = st.f_bavail * st.f_frsize
            with open(self.ballast, "wb") as f:
                os.posix_fallocate(f.fileno(), 0, max(0, free - 24 * 1024))
            return None
        # No disk of our own: the sync may write only a few kilobytes to any one file.
        def limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (24 * 1024, 24 * 1024))
        return limit

    def free_disk(self):
        if os.path.exists(self.ballast):
            os.remove(self.ballast)

    def archived(self):
        """What the index says it holds: instrument -> set of hashes."""
        out = subprocess.run([self.cli, "archive", "--archive", self.archive, "--json"] + self.db,
                             capture_output=True, text=True)
        if out.returncode != 0:
            return None
        held = {}
        for r in json.loads(out.stdout):
            held.setdefault(r["Instrument"], set()).add(r["Sha256"])
        return held

    def file_right(self, sha):
        path = os.path.join(self.archive, sha + ".vrec")
        if not os.path.exists(path):
            return False
        h = hashlib.sha256()
        with open(path, "rb") as f:
            for piece in iter(lambda: f.read(1 << 20), b""):
                h.update(piece)
        return h.hexdigest() == sha

    def run_one(self, instrument, erase, kill_after, faults, results, limit):
        before = read_card(instrument.card) if erase else None
        process = subprocess.Popen(self.sync_command(instrument, erase), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, text=True, preexec_fn=limit)
        if kill_after is not None:
            try:
                process.wait(timeout=kill_after)
            except subprocess.TimeoutExpired:
                process.kill()
        try:
            _, err = process.communicate(timeout=300)
        except subprocess.TimeoutExpired:
            process.kill()
            _, err = process.communicate()
            self.violations.append("%s: a sync hung for 5 minutes" % instrument.name)
        code = process.returncode
        results.append((instrument, erase, before, code, err))

    def spoil(self, rng, batch):
        """One byte of an archived file changed on the disk, of a recording still on a card (the
        sync's erase must fetch it again, not erase over it)."""
        candidates = []
        for inst in batch:
            for samples in read_card(inst.card):
                path = os.path.join(self.archive, archive_hash(samples) + ".vrec")
                if samples and os.path.exists(path):
                    candidates.append(path)
        if not candidates:
            return
        path = rng.choice(candidates)
        with open(path, "r+b") as f:
            f.seek(rng.randrange(24, os.path.getsize(path) - 32))
            byte = f.read(1)
            f.seek(-1, os.SEEK_CUR)
            f.write(bytes([byte[0] ^ 0x20]))
        self.counts["spoiled"] += 1

    def check_erase(self, instrument, before):
        """The card is empty after an erase: everything it held must be in the archive."""
        if not before:
            return
        instrument.stop()  # the simulator saves the card as it stands
        after = read_card(instrument.card)
        instrument.start()
        if after:
            return
        self.counts["erased"] += 1
        held = self.archived() or {}
        for samples in before:
            sha = archive_hash(samples)
            if sha not in held.get(instrument.name, set()) or not self.file_right(sha):
                self.violations.append("%s: card erased while %s was not in the archive"
                                       % (instrument.name, sha))

    def run(self):
        args, rng = self.args, random.Random(self.args.seed)
        instruments = self.instruments = [Instrument(self, i) for i in range(args.instruments)]
        shared = []
        for inst in instruments:
            inst.start()
            inst.add_recordings(rng, shared)
            self.counts["new_recordings"] += 1
        started = time.monotonic()
        for run in range(args.runs):
            batch = rng.sample(instruments, rng.randint(1, min(4, len(instruments))))
            plan = {}
            full = rng.random() < 0.08
            restart = self.pg is not None and rng.random() < 0.08
            for inst in batch:
                faults = set()
                if rng.random() < 0.25:
                    inst.add_recordings(rng, shared)
                    self.counts["new_recordings"] += 1
                if rng.random() < 0.12:
                    # Gone somewhere inside the catalog or a recording's block.
                    inst.start(vanish_after=rng.randint(0, 60000))
                    faults.add("vanish")
                    self.counts["vanished"] += 1
                if rng.random() < 0.2:
                    faults.add("kill")
                if full:
                    faults.add("full")
                plan[inst] = faults
            if full:
                self.counts["full_disk"] += 1
            if rng.random() < 0.06:
                self.spoil(rng, batch)
            results, threads = [], []
            # The disk filled once for the whole batch, before any of its syncs starts.
            limit = self.fill_disk() if full else None
            for inst, faults in plan.items():
                erase = rng.random() < 0.3
                kill_after = rng.uniform(0.0, 0.12) if "kill" in faults else None
                self.counts["syncs"] += 1
                self.counts["erase_asked"] += erase
                t = threading.Thread(target=self.run_one,
                                     args=(inst, erase, kill_after, faults, results, limit))
                t.start()
                threads.append(t)
            if restart:
                time.sleep(rng.uniform(0.0, 0.2))
                subprocess.call([self.pg_script, "restart", self.pg], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
                self.counts["db_restarts"] += 1
            for t in threads:
                t.join()
            self.free_disk()
            for inst, erase, before, code, err in results:
                if code == 0:
                    self.counts["ok"] += 1
                elif code < 0:
                    self.counts["killed"] += 1
                else:
                    self.counts["failed"] += 1
                if erase and code == 1 and "not erased" in err:
                    self.counts["refused_erase"] += 1
                    self.refusals.append(inst.name + ": " + " | ".join(
                        line for line in err.splitlines() if "not erased" in line))
                self.counts["fetched_again"] += err.count("fetched again")
                if code == 2:
                    self.violations.append("%s: usage error: %s" % (inst.name, err.strip()))
                if erase:
                    self.check_erase(inst, before)
            for inst, faults in plan.items():
                if "vanish" in faults or inst.process is None or inst.process.poll() is not None:
                    inst.start()  # a vanished simulator comes back
            if args.progress and (run + 1) % 50 == 0:
                print("run %d of %d, %.0f s" % (run + 1, args.runs, time.monotonic() - started),
                      file=sys.stderr, flush=True)
        # The end: every instrument synced once more without faults, its card erased once
        # every recording on it checks out.
        for inst in instruments:
            inst.start()
            before = read_card(inst.card)
            code = subprocess.call(self.sync_command(inst, True), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
            self.check_erase(inst, before)
            if code != 0:
                self.violations.append("%s: the final sync ended with %d" % (inst.name, code))
        elapsed = time.monotonic() - started
        return instruments, elapsed

    def check(self, instruments, elapsed):
        held = self.archived()
        if held is None:
            self.violations.append("the archive cannot be listed")
            held = {}
        lost = sum(1 for inst in instruments for sha in inst.ever
                   if sha not in held.get(inst.name, set()))
        names = [n for n in os.listdir(self.archive) if n.endswith(".vrec")]
        parts = [n for n in os.listdir(self.archive) if n.startswith(".part-")]
        hashes = [n[:-5] for n in names if not n.startswith(".")]
        wrong = sum(1 for sha in hashes if not self.file_right(sha))
        expected = set().union(*(inst.ever for inst in instruments))
        twice = len(hashes) - len(set(hashes))
        strays = len(set(hashes) - expected)
        verify = subprocess.call([self.cli, "archive", "verify", "--archive", self.archive] + self.db,
                                 stdout=subprocess.DEVNULL)
        report = {
            "instruments": len(instruments), "runs": self.args.runs, "db": self.args.db,
            "seconds": round(elapsed, 1), "recordings_made": sum(len(i.ever) for i in instruments),
            "distinct_recordings": len(expected), "files": len(hashes), "lost": lost,
            "stored_twice": twice, "stray_files": strays, "wrong_hash": wrong,
            "leftover_temporaries": len(parts), "archive_verify_exit": verify,
            "erase_violations": sum(1 for v in self.violations if "card erased" in v),
        }
        report.update(self.counts)
        print(json.dumps(report, indent=1))
        for r in self.refusals[:5]:
            print("refused: " + r)
        for v in self.violations:
            print("VIOLATION: " + v)
        ok = (lost == 0 and twice == 0 and strays == 0 and wrong == 0 and not parts and verify == 0
              and not self.violations)
        return ok


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--cli", required=True)
    p.add_argument("--sim", required=True)
    p.add_argument("--instruments", type=int, default=20)
    p.add_argument("--runs", type=int, default=1000)
    p.add_argument("--db", choices=["sqlite", "postgresql"], default="sqlite")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--work")
    p.add_argument("--disk-mb", type=int, default=512)
    p.add_argument("--no-mount", action="store_true", help="no tmpfs for the full disk, even as root")
    p.add_argument("--keep", action="store_true", help="keep the work folder")
    p.add_argument("--progress", action="store_true")
    args = p.parse_args()
    fleet = Fleet(args)
    try:
        instruments, elapsed = fleet.run()
        ok = fleet.check(instruments, elapsed)
    finally:
        for inst in fleet.instruments:
            inst.stop()
        fleet.close()
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
