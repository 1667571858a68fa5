#!/usr/bin/env bash
# Installs what building needs (only when missing), builds ZNTV2, prepares a game folder and
# starts a local visit in it. The tests' libraries are not needed: GoogleTest is optional.
# Usage: ./play.sh [folder [firstname [lastname]]]   (defaults: ./local-game, Sysop)
# (Not ./game: that is the source folder of the game code.) PLAY_BUILD_DIR: the build folder.
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD
build=${PLAY_BUILD_DIR:-build}
folder=${1:-local-game}
shift $(( $# > 0 ? 1 : 0 ))
name=("$@")
[ ${#name[@]} -gt 0 ] || name=(Sysop)

# As run_tests.sh does: apt-get, only what is missing, through sudo when not root.
packages=(cmake make g++)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "play.sh: installing ${missing[*]}"
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${as_root[@]}" apt-get update
    "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)" --target ZNTV2  # only the program this script runs

mkdir -p "$folder"
[ -f "$folder/ZNTV2.DAT" ] || cp data/ZNTV2.DAT "$folder/ZNTV2.DAT"
cd "$folder"

case $build in /*) door=$build/ZNTV2 ;; *) door=$root/$build/ZNTV2 ;; esac
visit() { "$door" /L 0 0 "${name[@]}"; }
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
