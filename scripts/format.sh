#!/usr/bin/env bash
# Applies clang-format (.clang-format at the top) to the repository's C++ in place;
# --check only reports files that would change.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

mode=(-i)
[[ ${1:-} == --check ]] && mode=(--dry-run -Werror)
git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' '*.hpp' |
    xargs -0 -r clang-format "${mode[@]}"
