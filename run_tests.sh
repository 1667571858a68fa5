#!/usr/bin/env bash
# Installs what the tests need (only when missing), builds the three test builds and runs
# every test. Exits non-zero when anything failed.
set -uo pipefail
cd "$(dirname "$0")"

packages=(cmake make g++ libgtest-dev python3 python3-pytest python3-pexpect python3-pyte faketime strace)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${as_root[@]}" apt-get update || exit 1
    "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}" || exit 1
fi

jobs=$(nproc)
failed=()
runner=()

# build DIR SANITIZERS [ctest arguments...]
build_and_test() {
    local dir=$1 sanitize=$2
    shift 2
    echo "=== $dir (sanitizers: ${sanitize:-none}) ==="
    if ! cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZNTV2_SANITIZE="$sanitize" ||
       ! cmake --build "$dir" -j"$jobs"; then
        failed+=("$dir: build")
        return
    fi
    "${runner[@]}" ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@" ||
        failed+=("$dir: tests")
}

build_and_test build ""
build_and_test build-asan address,undefined
# The thread sanitizer is for the serial interrupt path and its ring; it needs a fixed
# address layout, which setarch gives on kernels with wide mmap randomisation.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1}
if setarch "$(uname -m)" -R true 2>/dev/null; then runner=(setarch "$(uname -m)" -R); fi
build_and_test build-tsan thread -R 'Serial|Uart|Ring|Interrupt'
runner=()

if [ ${#failed[@]} -gt 0 ]; then
    printf 'FAILED: %s\n' "${failed[@]}"
    exit 1
fi
echo "All tests passed."
