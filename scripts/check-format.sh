#!/usr/bin/env bash
# Checks every tracked C and C++ file against the repository's .clang-format and names the
# files that differ from it. Fix them with: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null; then
    echo "check-format.sh: clang-format is not installed (apt-get install clang-format)" >&2
    exit 1
fi

patterns=('*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp' '*.hxx')
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -d '' files < <(git ls-files -z -- "${patterns[@]}")
else
    # A source tree without git (an unpacked release): every such file outside the build folders.
    names=()
    for p in "${patterns[@]}"; do names+=(-o -name "$p"); done
    mapfile -d '' files < <(find . -path ./build -prune -o -type f \( "${names[@]:1}" \) -print0 | sort -z)
fi
if [ ${#files[@]} -eq 0 ]; then
    echo "check-format.sh: no C or C++ files are tracked here" >&2
    exit 1
fi

# One clang-format process for the whole tree (a process a file takes minutes on a busy machine);
# it goes on past the first file that differs and names each one in its messages.
status=0
report=$(clang-format --dry-run --Werror "${files[@]}" 2>&1) || status=$?
mapfile -t unformatted < <(printf '%s\n' "$report" |
    sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ "$status" -ne 0 ] && [ ${#unformatted[@]} -eq 0 ]; then
    # Failed for another reason (an unreadable .clang-format, a file it cannot open): show why.
    printf '%s\n' "$report" >&2
    echo "check-format.sh: clang-format failed" >&2
    exit 1
fi
if [ ${#unformatted[@]} -ne 0 ]; then
    echo "check-format.sh: ${#unformatted[@]} of ${#files[@]} files differ from .clang-format:" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    echo "Format them with: clang-format -i FILE... ($(clang-format --version))" >&2
    exit 1
fi
echo "check-format.sh: all ${#files[@]} C/C++ files follow .clang-format"
