#!/bin/sh
# Runs a test program as a user who is not root, since root ignores file permissions and the file
# tests would prove nothing for the operator. Run as root (CI), it drops to the user nobody; run
# by anyone else, it runs the program as it stands. Exit 77 (skipped) only when no way to drop
# the privilege exists here.
if [ "$(id -u)" != 0 ]; then
    exec "$@"
fi
uid=$(id -u nobody 2>/dev/null || echo 65534)
gid=$(id -g nobody 2>/dev/null || echo 65534)
if command -v setpriv >/dev/null 2>&1; then
    exec setpriv --reuid="$uid" --regid="$gid" --clear-groups --inh-caps=-all -- "$@"
fi
if command -v runuser >/dev/null 2>&1; then
    exec runuser -u nobody -- "$@"
fi
echo "no setpriv or runuser: cannot drop root here" >&2
exit 77
