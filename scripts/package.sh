#!/usr/bin/env bash
# Builds the Windows DLLs and packs them, each plugin with its pluginst.inf and a short
# guide, into dist/ledgerly-<version>.zip (the file-system plugin) and
# dist/ledgerly-viewer-<version>.zip (the viewer), which Total Commander installs when the
# user opens them (one install file describes one plugin).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-deps.sh
version=$(head -n 1 VERSION)
# LEDGERLY_BUILD_DIR puts the build trees elsewhere (default: the presets' build/X).
root=${LEDGERLY_BUILD_DIR:-build}
for preset in win64 win32; do
    cmake --preset "$preset" -B "$root/$preset" >/dev/null
    cmake --build "$root/$preset" -j2 --target ledgerly ledgerly_viewer >/dev/null
done
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p dist
# pack NAME DIR FILE32 FILE64: dist/NAME-<version>.zip from the files and packaging/DIR.
pack() {
    local name=$1 dir=$2 file32=$3 file64=$4
    rm -rf "${stage:?}"/*
    cp "$root/win32/bin/$file32" "$root/win64/bin/$file64" "$stage/"
    sed "s/@VERSION@/$version/" "$dir/pluginst.inf.in" | sed 's/$/\r/' >"$stage/pluginst.inf"
    sed 's/$/\r/' "$dir/readme.txt" >"$stage/readme.txt"
    local zip="$PWD/dist/$name-$version.zip"
    rm -f "$zip"
    (cd "$stage" && cmake -E tar cf "$zip" --format=zip "$file32" "$file64" pluginst.inf readme.txt)
    echo "$zip"
}
pack ledgerly-viewer packaging/viewer ledgerly.wlx ledgerly.wlx64
pack ledgerly packaging ledgerly.wfx ledgerly.wfx64
