#!/usr/bin/env bash
# Builds both Windows DLLs and packs them, with pluginst.inf and a short guide, into
# dist/ledgerly-<version>.zip, which Total Commander installs when the user opens it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-deps.sh
version=$(head -n 1 VERSION)
# LEDGERLY_BUILD_DIR puts the build trees elsewhere (default: the presets' build/X).
root=${LEDGERLY_BUILD_DIR:-build}
for preset in win64 win32; do
    cmake --preset "$preset" -B "$root/$preset" >/dev/null
    cmake --build "$root/$preset" -j2 --target ledgerly >/dev/null
done
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$root/win32/bin/ledgerly.wfx" "$root/win64/bin/ledgerly.wfx64" "$stage/"
sed "s/@VERSION@/$version/" packaging/pluginst.inf.in | sed 's/$/\r/' >"$stage/pluginst.inf"
sed 's/$/\r/' packaging/readme.txt >"$stage/readme.txt"
mkdir -p dist
zip="$PWD/dist/ledgerly-$version.zip"
rm -f "$zip"
(cd "$stage" && cmake -E tar cf "$zip" --format=zip ledgerly.wfx ledgerly.wfx64 pluginst.inf readme.txt)
echo "$zip"
