#!/usr/bin/env python3
"""Crash safety of the device's stores: a child corvela changes the geofence table and the Live
Activity in a loop and is killed with SIGKILL at random moments. After every kill each stored
file still reads (plistutil and plistlib, JSON), nothing had to be kept aside, the stored table is
one whole state the app saved, and the next launch restores exactly that table.

usage: crash_safety.py CORVELA   (CRASH_KILLS=N sets the number of kills, 100 by default;
CRASH_SEED=S repeats a run)"""
import glob
import json
import os
import plistlib
import random
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
KILLS = int(os.environ.get("CRASH_KILLS", "100"))
SEED = int(os.environ.get("CRASH_SEED", str(int(time.time()))))
LAUNCH_LIMIT = 60.0  # seconds for a launch to print its restored table, sanitizers included


def fail(why):
    print(f"crash-safety (seed {SEED}): {why}", file=sys.stderr)
    sys.exit(1)


def stored_table(device):
    """The region table in the user defaults, as a dict, or None when there is no file yet."""
    files = glob.glob(os.path.join(device, "apps", "*", "Library", "Preferences", "*.plist"))
    if not files:
        return None
    path = files[0]
    check = subprocess.run(["plistutil", "-i", path, "-f", "xml"], capture_output=True)
    if check.returncode != 0 or b"<plist" not in check.stdout:
        fail(f"plistutil cannot read {path}")
    with open(path, "rb") as f:
        try:
            defaults = plistlib.load(f)
        except Exception as e:
            fail(f"{path} does not read: {e}")
    return defaults.get("saved_geofences")


def check_whole(table):
    """The table is empty or exactly one state N of the app."""
    if not table:
        return
    names = sorted(table)
    ns = {re.fullmatch(r"s(\d+)-(\d+)", k).group(1) if re.fullmatch(r"s(\d+)-(\d+)", k) else None for k in names}
    if len(ns) != 1 or None in ns:
        fail(f"the stored table mixes states: {names}")
    n = int(ns.pop())
    expected = {f"s{n}-{i}" for i in range(n % 12 + 1)}
    if set(names) != expected:
        fail(f"the stored table is not whole state {n}: {names}")
    for i in range(n % 12 + 1):
        entry = table[f"s{n}-{i}"]
        if (entry.get("latitude"), entry.get("longitude"), entry.get("radius")) != (n % 80, i, 100 + i):
            fail(f"entry s{n}-{i} holds {entry}")


def check_json_files(device):
    for path in (os.path.join(device, "location", "state.json"), os.path.join(device, "activities", "activities.json")):
        if not os.path.exists(path):
            continue
        with open(path, "rb") as f:
            try:
                data = json.load(f)
            except Exception as e:
                fail(f"{path} does not read: {e}")
        if path.endswith("activities.json"):
            for record in data["activities"]:
                state = record["contentState"]
                if not all(isinstance(state.get(k), (int, float)) for k in ("timerStart", "breakStart", "breakLength")):
                    fail(f"an activity that does not decode: {record}")
    aside = glob.glob(os.path.join(device, "**", "*.corrupt*"), recursive=True)
    if aside:
        fail(f"a store had to keep a file aside: {aside}")


def launch(corvela, bundle, device, log, first):
    args = [corvela, "--device", device, "--bundle", bundle, "--region-limit", "100"]
    if first:
        args += ["--auth", "always"]
    # Standard input stays open and silent: the app runs until it is killed.
    return subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log)


def restored_line(child):
    """The table the launch restored, as a sorted list."""
    deadline = time.monotonic() + LAUNCH_LIMIT
    buffer = b""
    while time.monotonic() < deadline:
        ready, _, _ = select.select([child.stdout], [], [], 0.5)
        if not ready:
            if child.poll() is not None:
                fail(f"corvela ended with status {child.returncode} before reporting its table")
            continue
        chunk = os.read(child.stdout.fileno(), 65536)
        if not chunk:
            fail(f"corvela closed its output before reporting its table (status {child.wait()})")
        buffer += chunk
        for line in buffer.split(b"\n")[:-1]:
            if line.startswith(b"restored "):
                return json.loads(line[len(b"restored "):])
    fail("no restored table within the time limit")


def main():
    if len(sys.argv) != 2:
        fail(__doc__)
    corvela = sys.argv[1]
    rng = random.Random(SEED)
    work = tempfile.mkdtemp(prefix="crash-safety-")
    try:
        bundle = os.path.join(HERE, "bundle")
        device = os.path.join(work, "device")
        with open(os.path.join(work, "stderr.log"), "wb") as log:
            for kill in range(KILLS + 1):
                table = stored_table(device)
                check_whole(table)
                check_json_files(device)
                child = launch(corvela, bundle, device, log, kill == 0)
                try:
                    restored = restored_line(child)
                    if restored != sorted(table or {}):
                        fail(f"launch {kill} restored {restored}, the stored table holds {sorted(table or {})}")
                    if kill == KILLS:
                        break
                    time.sleep(rng.uniform(0, 0.25))
                finally:
                    child.send_signal(signal.SIGKILL)
                    child.wait()
                    child.stdout.close()
                    child.stdin.close()
        print(f"crash-safety: {KILLS} kills, every store whole (seed {SEED})")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
