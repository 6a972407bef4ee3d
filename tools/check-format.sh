#!/usr/bin/env bash
# Fails, naming each place, where a C++ file of ours differs from what
# clang-format writes with the project's .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
clangFormat=${1:-clang-format}

mapfile -t files < <(find source tests tools bench platform \( -name '*.cpp' -o -name '*.h' \) -type f | sort)
"$clangFormat" --dry-run --Werror "${files[@]}"
echo "format: ${#files[@]} files as .clang-format writes them"
