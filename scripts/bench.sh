#!/usr/bin/env bash
# Runs every benchmark on an optimized Linux build (preset linux-release), the long ones
# that CI leaves out included: a host folder at 30 ms per remote call, a host that does
# not answer, 10,000 known hosts, and backup files of 1 MB, 100 MB and 1 GB beside
# libevt's evtinfo (each size in a process of its own, so that its peak memory is its
# own). The generated files stay in the temporary folder for later runs; the whole takes
# some minutes. Results: the console, and JSON under build/linux-release/bench/.
#
# scripts/bench.sh                 # everything
# scripts/bench.sh REGEX           # only the network cases whose name matches REGEX
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

cmake --preset linux-release >/dev/null
cmake --build --preset linux-release -j2 --target plugin_bench network_bench ledgerly
bin=build/linux-release/bin
out=build/linux-release/bench
mkdir -p "$out"

if [[ $# -gt 0 ]]; then
    "$bin/network_bench" --benchmark_filter="$1" --benchmark_out="$out/selected.json"
    exit
fi
command -v evtinfo >/dev/null || echo "bench: evtinfo not found (Debian libevt-utils): no ratios" >&2

"$bin/plugin_bench" --benchmark_out="$out/plugin.json"
"$bin/network_bench" --benchmark_filter='^BM_(RootListing|HostFolderWithColumns|DeadHostFolder|LoadHosts)' \
    --benchmark_out="$out/network.json"
for mb in 1 100 128 1024; do
    "$bin/network_bench" --benchmark_filter="^BM_BackupFileFigures/MB:$mb/" \
        --benchmark_out="$out/backup-$mb.json"
done
