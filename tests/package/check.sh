#!/usr/bin/env bash
# The installable packages: built from the Windows trees the test run already has, each
# holds its two DLLs, its pluginst.inf with this version, and its guide; nothing else.
# Every DLL carries a version resource with this version and its own file name.
set -euo pipefail
root=$1 # the folder holding the win64 and win32 build trees
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
version=$(head -n 1 VERSION)
zips=$(LEDGERLY_BUILD_DIR="$root" scripts/package.sh | tail -n 2)
check() { # zip name, type, 32-bit file, 64-bit file, install folder
    local zip=$1 type=$2 file32=$3 file64=$4 dir=$5
    [[ -s $zip ]] || { echo "no package: $zip"; exit 1; }
    names=$(python3 -c 'import sys, zipfile; print(" ".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' "$zip")
    [[ $names == "$file32 $file64 pluginst.inf readme.txt" ]] || { echo "contents of $zip: $names"; exit 1; }
    inf=$(python3 -c 'import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).read("pluginst.inf").decode())' "$zip" | tr -d '\r')
    for line in "[plugininstall]" "type=$type" "file=$file32" "defaultdir=$dir" "version=$version"; do
        grep -qxF "$line" <<<"$inf" || { echo "pluginst.inf of $zip lacks: $line"; exit 1; }
    done
    grep -q '^description=.' <<<"$inf" || { echo "pluginst.inf of $zip lacks a description"; exit 1; }
    for file in "$file32" "$file64"; do
        python3 - "$zip" "$file" "$version" <<'PY' || exit 1
import sys, zipfile
zip_name, file, version = sys.argv[1:]
data = zipfile.ZipFile(zip_name).read(file)
def u16(s):
    return s.encode("utf-16-le")
# VERSIONINFO's strings: a key, padding to 4 bytes, then its value.
for key, value in (("FileVersion", version), ("ProductVersion", version),
                   ("OriginalFilename", file), ("CompanyName", "")):
    at = data.find(u16(key) + b"\0\0")
    if at < 0:
        sys.exit(f"{file}: no {key} in its version resource")
    if value and u16(value) not in data[at:at + 200]:
        sys.exit(f"{file}: {key} is not {value}")
PY
    done
    echo "package ok: $zip"
}
check "$(sed -n 1p <<<"$zips")" wlx ledgerly.wlx ledgerly.wlx64 LedgerlyViewer
check "$(sed -n 2p <<<"$zips")" wfx ledgerly.wfx ledgerly.wfx64 Ledgerly
