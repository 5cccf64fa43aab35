#!/usr/bin/env bash
# Builds the plugin and wfxhost on win32sim and shows the plugin on the demo world:
# with arguments, runs wfxhost with them (e.g. scripts/demo.sh ls '\Build Box\').
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

scripts/install-deps.sh
cmake --preset linux >/dev/null
cmake --build --preset linux -j2

host=build/linux/bin/wfxhost
run() {
    echo "\$ wfxhost $*"
    "$host" "$@"
}
if [[ $# -gt 0 ]]; then
    run "$@"
    exit
fi
run rootname
run ls '\'
run ls '\Build Box\'
run columns '\System' '\Build Box\Application'
run exec '\Application' properties
