#!/bin/sh
# A throwaway PostgreSQL server in a folder of its own, for the archive's tests, benchmarks and the
# fleet run: initdb and pg_ctl, a free port on 127.0.0.1, a random password, and as root the
# server runs as nobody (PostgreSQL refuses to run as root).
# Usage: pg-server.sh start FOLDER   (prints the server's URL, also kept in FOLDER/url; as root,
#                                     FOLDER's parents must be open to nobody, as /tmp is)
#        pg-server.sh stop FOLDER | restart FOLDER | kill FOLDER
set -eu
action=$1
folder=$2
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
    initdb=$(command -v initdb || true)
    [ -n "$initdb" ] || { echo "pg-server.sh: no initdb; install postgresql" >&2; exit 1; }
    bindir=$(dirname "$initdb")
fi
owner() { "$@"; }
if [ "$(id -u)" = 0 ]; then
    uid=$(id -u nobody 2>/dev/null || echo 65534)
    gid=$(id -g nobody 2>/dev/null || echo 65534)
    owner() { setpriv --reuid="$uid" --regid="$gid" --clear-groups -- "$@"; }
fi
ctl() {
    port=$(cat "$folder/port")
    owner "$bindir/pg_ctl" -D "$folder/data" -l "$folder/log" -w -t 60 -o \
        "-p $port -c listen_addresses=127.0.0.1 -c unix_socket_directories=$folder -c fsync=off" \
        "$@" >/dev/null
}
free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
case "$action" in
start)
    mkdir -p "$folder"
    [ "$(id -u)" != 0 ] || chown "$uid:$gid" "$folder"
    chmod 700 "$folder"
    password=$(od -An -tx1 -N16 /dev/urandom | tr -d ' \n')
    umask 077
    printf '%s\n' "$password" >"$folder/pw"
    [ "$(id -u)" != 0 ] || chown "$uid:$gid" "$folder/pw"
    owner "$bindir/initdb" -D "$folder/data" -U varnik --auth=scram-sha-256 --pwfile="$folder/pw" \
        -E UTF8 --locale=C >"$folder/initdb.log" 2>&1 || { cat "$folder/initdb.log" >&2; exit 1; }
    rm -f "$folder/pw"
    # Another program may take the port between the look and the start: then another one.
    for attempt in 1 2 3 4 5; do
        free_port >"$folder/port"
        if ctl start; then
            printf 'postgresql://varnik:%s@127.0.0.1:%s/postgres\n' "$password" \
                "$(cat "$folder/port")" >"$folder/url"
            cat "$folder/url"
            exit 0
        fi
    done
    cat "$folder/log" >&2
    exit 1
    ;;
stop) ctl stop -m fast ;;
kill) ctl stop -m immediate ;;
restart) ctl restart -m fast ;;
*) echo "pg-server.sh: start, stop, restart or kill" >&2; exit 2 ;;
esac
