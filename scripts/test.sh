#!/usr/bin/env bash
# Builds every preset and runs every test: the Linux build's tests (every label, the
# Wine lane over the Windows builds included) and the sanitizer build's unit and e2e
# tests. Exits non-zero on any failure.
#
# LEDGERLY_BUILD_DIR puts the four build trees elsewhere (default: the presets' build/X).
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

root=${LEDGERLY_BUILD_DIR:-}
logs=${root:-build}/test-logs
failed=()
started=$SECONDS

step() { # step NAME COMMAND...: runs it, times it, records a failure
    local name=$1 t=$SECONDS
    shift
    echo "== $name"
    if "$@"; then
        echo "== $name: ok, $((SECONDS - t)) s"
    else
        echo "== $name: FAILED, $((SECONDS - t)) s"
        failed+=("$name")
        return 1
    fi
}

configure() {
    local preset=$1
    if [[ -z $root ]]; then
        cmake --preset "$preset" >"$logs/configure-$preset.log" 2>&1
    else
        local lanes=()
        [[ $preset == linux* ]] && lanes=(-DLEDGERLY_WIN64_DIR="$PWD/$root/win64/bin"
            -DLEDGERLY_WIN32_DIR="$PWD/$root/win32/bin" -DLEDGERLY_WINDOWS_BUILD_ROOT="$PWD/$root")
        cmake --preset "$preset" -B "$root/$preset" "${lanes[@]}" >"$logs/configure-$preset.log" 2>&1
    fi || { cat "$logs/configure-$preset.log"; return 1; }
}

build() {
    local preset=$1
    if [[ -z $root ]]; then
        cmake --build --preset "$preset" -j2
    else
        cmake --build "$root/$preset" -j2
    fi >"$logs/build-$preset.log" 2>&1 || { grep -v '^\[[0-9]*/[0-9]*\] ' "$logs/build-$preset.log"; return 1; }
}

configure_and_build() { configure "$1" && build "$1"; }

# ctest's whole log is in build/test-logs; a failure prints what the failed tests said.
run_tests() {
    local preset=$1 log=$logs/ctest-$1.log
    shift
    local where=(--preset "$preset")
    [[ -n $root ]] && where=(--test-dir "$root/$preset" --output-on-failure)
    ctest "${where[@]}" -j2 --timeout 600 --no-tests=error "$@" >"$log" 2>&1 && return
    grep -vE '^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed ' "$log"
    return 1
}

step "install packages" scripts/install-deps.sh || exit 1
mkdir -p "$logs"
rm -f "$logs"/ctest-*.log

built=()
for preset in linux linux-asan win64 win32; do
    step "build $preset" configure_and_build "$preset" && built+=("$preset")
done

# The Wine lane reads the Windows trees, so the Linux tests run after all four builds.
if [[ " ${built[*]} " == *" linux "* ]]; then
    step "test linux (all labels)" run_tests linux
fi
if [[ " ${built[*]} " == *" linux-asan "* ]]; then
    step "test linux-asan (unit, e2e)" run_tests linux-asan -L '^(unit|e2e)$'
fi

echo "== total: $((SECONDS - started)) s"
[[ ${#failed[@]} -eq 0 ]] || printf '== FAILED: %s\n' "${failed[@]}"
for preset in linux linux-asan; do
    [[ -f $logs/ctest-$preset.log ]] || continue
    echo "== ctest $preset"
    sed -n '/tests passed/,$p' "$logs/ctest-$preset.log"
done
[[ ${#failed[@]} -eq 0 ]]
