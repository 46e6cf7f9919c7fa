#!/usr/bin/env bash
# Prints the WINEPATH under which the Windows build's programs find their DLLs: the compiler's
# run-time and the Qt of the build folder given.
# Usage: scripts/windows-dll-path.sh BUILD_DIR
set -euo pipefail
build=$1
folders=()
for dll in libstdc++-6.dll libwinpthread-1.dll; do
    folders+=("$(dirname "$(realpath "$(x86_64-w64-mingw32-g++-posix -print-file-name=$dll)")")")
done
qt=$(sed -n 's/^Qt6_DIR:PATH=//p' "$build/CMakeCache.txt")
[ -n "$qt" ] && folders+=("$(realpath "$qt/../../../bin")")
path=""
for f in "${folders[@]}"; do
    path+="${path:+;}Z:${f//\//\\}"
done
echo "$path"
