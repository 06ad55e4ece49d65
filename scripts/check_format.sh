#!/usr/bin/env bash
# Checks that every C++ source of the tree is formatted by clang-format 14 with the root
# .clang-format; lists the files that are not and the command that formats them.
# With --fix, formats them in place instead.
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format=$(command -v clang-format-14 || command -v clang-format)
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.h' '*.hpp' '*.cpp' |
                     grep -v '^build/' | sort -u)
[[ ${#files[@]} -eq 0 ]] && exit 0

if [[ "${1:-}" == "--fix" ]]; then
    printf '%s\0' "${files[@]}" | xargs -0 -n 16 -P "$(nproc)" "$clang_format" -i
    exit 0
fi

mapfile -t unformatted < <(printf '%s\0' "${files[@]}" |
    xargs -0 -n 1 -P "$(nproc)" sh -c '"$0" --dry-run -Werror "$1" >/dev/null 2>&1 || echo "$1"' \
        "$clang_format" | sort)
if [[ ${#unformatted[@]} -gt 0 ]]; then
    echo "Not formatted with clang-format (${#unformatted[@]} files):"
    printf '  %s\n' "${unformatted[@]}"
    echo "Fix with: scripts/check_format.sh --fix   (or: clang-format -i <file>...)"
    exit 1
fi
echo "Format check passed: ${#files[@]} files"
