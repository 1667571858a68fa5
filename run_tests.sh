#!/usr/bin/env bash
# Installs what the tests need (only when missing), builds the three test builds and runs
# every test, then the fuzz targets briefly where clang can build them. Exits non-zero when
# anything failed.
set -uo pipefail
cd "$(dirname "$0")"

packages=(cmake make g++ libgtest-dev python3 python3-pytest python3-pexpect python3-pyte faketime strace time telnet mandoc dpkg-dev lintian binkd chromium fonts-dejavu-core debootstrap)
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

# The fuzz targets, a few seconds each from their seeds, where clang with its fuzzer runtime
# is there or can be installed; skipped with a note otherwise.
fuzz_packages=(clang libclang-rt-14-dev)
fuzz_missing=()
for p in "${fuzz_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || fuzz_missing+=("$p")
done
if [ ${#fuzz_missing[@]} -gt 0 ]; then
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    { "${as_root[@]}" apt-get update && "${as_root[@]}" apt-get install -y --no-install-recommends \
        "${fuzz_missing[@]}"; } >/dev/null 2>&1 || echo "note: could not install ${fuzz_missing[*]}"
fi
fuzz_cxx=$(command -v clang++ || command -v clang++-14 || true)
fuzz_probe=$(mktemp -d)
if [ -n "$fuzz_cxx" ] &&
   echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
       "$fuzz_cxx" -x c++ -fsanitize=fuzzer,address,undefined - -o "$fuzz_probe/probe" 2>/dev/null; then
    echo "=== build-fuzz (libFuzzer, ${ZNTV2_FUZZ_SECONDS:-5} s a target) ==="
    if ! cmake -S . -B build-fuzz -DZNTV2_FUZZ=ON -DCMAKE_CXX_COMPILER="$fuzz_cxx" \
             -DCMAKE_BUILD_TYPE=RelWithDebInfo ||
       ! cmake --build build-fuzz -j"$jobs"; then
        failed+=("build-fuzz: build")
    else
        ctest --test-dir build-fuzz --output-on-failure -j4 --timeout 300 || failed+=("build-fuzz: fuzzing")
    fi
else
    echo "=== build-fuzz skipped: no clang++ that links -fsanitize=fuzzer (clang, libclang-rt-14-dev) ==="
fi
rm -rf "$fuzz_probe"

# Every tracked *.cpp/*.h must be as clang-format 14 leaves it under .clang-format; other
# versions format a little differently, so they are not asked. CLANG_FORMAT picks the binary.
clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null 2>&1; then
    echo "=== clang-format: not installed, format check skipped ==="
elif ! "$clang_format" --version | grep -q 'version 14\.'; then
    echo "=== clang-format: not version 14, format check skipped ==="
elif ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "=== clang-format: not a git checkout, format check skipped ==="
elif [ ! -f .clang-format ]; then
    echo "=== clang-format: no .clang-format at the top of the tree, format check skipped ==="
else
    echo "=== clang-format ($("$clang_format" --version | head -n 1)) ==="
    unformatted=()
    while IFS= read -r -d '' file; do
        "$clang_format" --dry-run --Werror --style=file "$file" >/dev/null 2>&1 ||
            unformatted+=("$file")
    done < <(git ls-files -z -- '*.cpp' '*.h')
    if [ ${#unformatted[@]} -gt 0 ]; then
        printf 'not formatted: %s\n' "${unformatted[@]}"
        echo "(fix with: clang-format -i FILE...)"
        failed+=("clang-format: ${#unformatted[@]} file(s) not formatted")
    else
        echo "every tracked source file is formatted"
    fi
fi

if [ ${#failed[@]} -gt 0 ]; then
    printf 'FAILED: %s\n' "${failed[@]}"
    exit 1
fi
echo "All tests passed."
