#!/usr/bin/env bash
# Makes python3-varnik, the varnik Python package for Debian's python3, from a configured and
# built tree, and checks it with lintian. Usage: scripts/python-deb.sh BUILD_DIR
# Prints the package's path on its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1
env_file="$dir/packaging/linux/python-deb.env"
[ -f "$env_file" ] || { echo "no Python package configured in $dir (pybind11-dev?)" >&2; exit 1; }
# shellcheck source=/dev/null
. "$env_file"
arch=$(dpkg --print-architecture)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root=$stage/root
umask 022
DESTDIR=$root cmake --install "$dir" --component python --prefix /usr >/dev/null
so=$(find "$root" -name '_varnik*.so')
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$so"
chmod 644 "$so"
doc=$root/usr/share/doc/python3-varnik
install -d -m 755 "$doc"
install -m 644 packaging/linux/copyright "$doc/copyright"
gzip -9 -n -c "$dir/packaging/linux/python-changelog" >"$doc/changelog.gz"
chmod 644 "$doc/changelog.gz"

# The libraries the module needs, as dpkg-shlibdeps finds them.
mkdir -p "$stage/debian"
printf 'Source: python3-varnik\n\nPackage: python3-varnik\nArchitecture: any\n' >"$stage/debian/control"
shlibs=$(cd "$stage" && dpkg-shlibdeps -O "${so#"$stage"/}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
next=${python#*.}
mkdir -p "$root/DEBIAN"
cat >"$root/DEBIAN/control" <<CONTROL
Package: python3-varnik
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: python3 (>= $python), python3 (<< ${python%%.*}.$((next + 1))), python3-numpy, $shlibs
Suggests: python3-pandas, python3-matplotlib
Section: python
Priority: optional
Description: Varnik recording instrument and its recordings from Python
 The varnik package reads the Varnik program's recording files (their
 SHA-256 checked) and CSV into numpy arrays, writes them in every format the
 program writes, and talks to the instrument over the serial port with the
 program's own session code: the catalog, downloads, the trigger settings,
 the clock, the error queue, the settings banks, acquisition and the card.
CONTROL
find "$root" -type d -exec chmod 755 {} +
deb="$dir/python3-varnik_${version}_${arch}.deb"
rm -f "$deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
lintian_out=$(lintian --allow-root "$deb" 2>&1 || true)
[ -n "$lintian_out" ] && echo "$lintian_out"
if grep -q '^E: ' <<<"$lintian_out"; then
    echo "lintian found errors in $deb" >&2
    exit 1
fi
echo "$deb"
