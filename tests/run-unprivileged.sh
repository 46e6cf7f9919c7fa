#!/bin/sh
# Runs a test program as a user who is not root, since root ignores file permissions and the file
# tests would prove nothing for the operator. Run as root (CI), it drops to the user nobody; run
# by anyone else, it runs the program as it stands. Exit 77 (skipped) only when no way to drop
# the privilege exists here.
# Usage: run-unprivileged.sh PROGRAM [ARGUMENT]...
if [ "$(id -u)" != 0 ]; then
    exec "$@"
fi
if command -v setpriv >/dev/null 2>&1; then
    uid=$(id -u nobody 2>/dev/null || echo 65534)
    gid=$(id -g nobody 2>/dev/null || echo 65534)
    drop() { setpriv --reuid="$uid" --regid="$gid" --clear-groups --inh-caps=-all -- "$@"; }
elif command -v runuser >/dev/null 2>&1; then
    drop() { runuser -u nobody -- "$@"; }
else
    echo "no setpriv or runuser: cannot drop root here" >&2
    exit 77
fi
# The build may sit where that user cannot reach (root's home): run a copy from a folder of its
# own, which is the working folder too.
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp "$1" "$copy/" || exit 1
chmod 755 "$copy"
program="$copy/$(basename "$1")"
shift
cd "$copy" || exit 1
drop "$program" "$@"
