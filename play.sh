#!/usr/bin/env bash
# Builds ZNTV2, prepares a game folder and starts a local visit in it.
# Usage: ./play.sh [folder [firstname [lastname]]]   (defaults: ./local-game, Sysop)
# (Not ./game: that is the source folder of the game code.)
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
folder=${1:-local-game}
shift $(( $# > 0 ? 1 : 0 ))
name=("$@")
[ ${#name[@]} -gt 0 ] || name=(Sysop)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j --target ZNTV2  # only the program this script runs

mkdir -p "$folder"
[ -f "$folder/ZNTV2.DAT" ] || cp data/ZNTV2.DAT "$folder/ZNTV2.DAT"
cd "$folder"

visit() { "$root/build/ZNTV2" /L 0 0 "${name[@]}"; }
set +e
visit
code=$?
# 3: the game files were just created (the first run installs); now the visit itself.
if [ "$code" -eq 3 ]; then
    visit
    code=$?
fi
# 2 is the normal end of a visit.
[ "$code" -eq 2 ] && exit 0
exit "$code"
