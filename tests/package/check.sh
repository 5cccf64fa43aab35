#!/usr/bin/env bash
# The installable package: built from the Windows trees the test run already has, it
# holds both DLLs, pluginst.inf with this version, and the guide; nothing else.
set -euo pipefail
root=$1 # the folder holding the win64 and win32 build trees
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
version=$(head -n 1 VERSION)
zip=$(LEDGERLY_BUILD_DIR="$root" scripts/package.sh | tail -n 1)
[[ $zip == */dist/ledgerly-$version.zip && -s $zip ]] || { echo "no package: $zip"; exit 1; }
names=$(python3 -c 'import sys, zipfile; print(" ".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip")
[[ $names == "ledgerly.wfx ledgerly.wfx64 pluginst.inf readme.txt" ]] || { echo "contents: $names"; exit 1; }
inf=$(python3 -c 'import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).read("pluginst.inf").decode())' "$zip" | tr -d '\r')
for line in "[plugininstall]" "type=wfx" "file=ledgerly.wfx" "defaultdir=Ledgerly" "version=$version"; do
    grep -qxF "$line" <<<"$inf" || { echo "pluginst.inf lacks: $line"; exit 1; }
done
grep -q '^description=.' <<<"$inf" || { echo "pluginst.inf lacks a description"; exit 1; }
echo "package ok: $zip"
