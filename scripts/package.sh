#!/usr/bin/env bash
# Builds the Debian package of Varnik and checks it with lintian.
# Usage: scripts/package.sh [BUILD_DIR]   (default build-deb; the package lands in it)
# Pass more CMake settings in VARNIK_PACKAGE_CMAKE_ARGS, e.g.
#   VARNIK_PACKAGE_CMAKE_ARGS="-DVARNIK_SCREENSHOT_URL=https://..." scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh package
dir=${1:-build-deb}
read -r -a extra <<<"${VARNIK_PACKAGE_CMAKE_ARGS:-}"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DVARNIK_BENCH=OFF "${extra[@]}" >/dev/null
# Only what the package holds; the tests have their own build.
targets=(varnik varnik-sim varnik_manpages varnik_changelog varnik_icons)
# Read once: grep -q ending a pipe early would fail it under pipefail.
help=$(cmake --build "$dir" --target help)
grep -q '^varnik-cli:' <<<"$help" && targets+=(varnik-cli)
python=0
grep -q '^_varnik:' <<<"$help" && targets+=(_varnik) python=1
cmake --build "$dir" -j "${VARNIK_JOBS:-$(nproc)}" --target "${targets[@]}"
rm -f "$dir"/varnik_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(ls "$dir"/varnik_*.deb)

# lintian's errors fail the package; its warnings are shown.
lintian_out=$(lintian --allow-root "$deb" 2>&1 || true)
[ -n "$lintian_out" ] && echo "$lintian_out"
if grep -q '^E: ' <<<"$lintian_out"; then
    echo "lintian found errors in $deb" >&2
    exit 1
fi
# python3-varnik beside it, where the Python package is built; the last line stays varnik's.
if [ $python -eq 1 ]; then
    python_deb=$(scripts/python-deb.sh "$dir" | tail -n1)
    echo "python3-varnik: $python_deb"
fi
echo "$deb"
