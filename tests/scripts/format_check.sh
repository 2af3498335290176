#!/usr/bin/env bash
# Every C and C++ source of the repository is as the checked-in .clang-format
# lays it out. Usage: format_check.sh <repository root>. Skips (77) when
# clang-format is missing.
set -euo pipefail
root="$1"
command -v clang-format >/dev/null || { echo "clang-format is not installed"; exit 77; }
cd "$root"
mapfile -d '' files < <(find benchmarks src tests tools -type f \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0 | sort -z)
((${#files[@]} > 0)) || { echo "no sources found under $root"; exit 1; }
if ! clang-format --dry-run --Werror "${files[@]}"; then
    echo "Run clang-format -i on the files above."
    exit 1
fi
echo "${#files[@]} files are formatted"
