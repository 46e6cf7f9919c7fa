#!/usr/bin/env bash
# Sets everything up and runs Varnik against the instrument simulator, with demo recordings on
# its card. The simulator stops when the program ends.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Varnik is a desktop program and there is no display here (DISPLAY is not set)." >&2
    echo "Run it on a desktop, or under a virtual X server: xvfb-run -a -s '-screen 0 1280x800x24' scripts/run.sh" >&2
    exit 1
fi

scripts/install-deps.sh run
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target varnik varnik-sim

work=$(mktemp -d)
link="$work/ttyVARNIK"
build/simulator/varnik-sim --demo --link "$link" >"$work/sim.out" 2>"$work/sim.err" &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null || true; rm -rf "$work"' EXIT

for _ in $(seq 100); do
    [ -e "$link" ] && break
    kill -0 $sim 2>/dev/null || { cat "$work/sim.err" >&2; exit 1; }
    sleep 0.1
done
[ -e "$link" ] || { echo "The simulator did not start." >&2; exit 1; }
echo "Simulator on $(head -n1 "$work/sim.out"), linked at $link"

# Point the program's port at the simulator; the program keeps its settings beside itself.
printf '[Port]\nName=%s\nBaudrate=460800\n' "$link" > build/app/varnik.ini
build/app/varnik
