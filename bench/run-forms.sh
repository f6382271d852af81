#!/usr/bin/env bash
# The form benchmark: 1,000 forms filled in from one template (bench/generate_forms.py), exported
# by a Release tabvance-cli with --form beside the tables and text layouts of the same folder;
# median wall time of RUNS runs and peak memory (GNU time), written to bench/forms-notes.md, which
# bench/report.py copies into docs/benchmarks.md.
#
#   bench/run-forms.sh        RUNS (default 3), COUNT (default 1000), BENCH_BUILD, BENCH_DATA as in
#                             bench/run-benchmarks.sh
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-3}
count=${COUNT:-1000}
build=${BENCH_BUILD:-$PWD/build/bench-release}
data=${BENCH_DATA:-$PWD/build/bench-data}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTABVANCE_BENCH=ON -DTABVANCE_GUI=OFF -DTABVANCE_TESTS=OFF >/dev/null
cmake --build "$build" -j"${JOBS:-2}" --target tabvance-cli
cli=$build/bin/tabvance-cli
forms=$data/forms$count
[ -d "$forms" ] || python3 bench/generate_forms.py "$forms" "$count"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# "seconds peak-MB" of one run.
measure() {
    /usr/bin/time -f "%e %M" -o "$out/time" "$cli" export "$@" --force -o "$out/out.xlsx" "$forms" >/dev/null
    awk '{printf "%s %.0f\n", $1, $2 / 1024}' "$out/time"
}
# "median-seconds peak-MB" of RUNS runs.
median() {
    for _ in $(seq "$runs"); do measure "$@"; done | sort -n | awk '{t[NR]=$1; m=($2>m)?$2:m} END {print t[int((NR+1)/2)], m}'
}
{
    echo "## Filled-in forms into one list (--form)"
    echo
    echo "$count forms from one template (bench/generate_forms.py: 7 content controls in a label table, 3 legacy"
    echo "form fields, a repeating section of 0-3 items and a group; about 2 KB each), Release build,"
    echo "median of $runs runs, $(nproc) cores, measured $(date -u +%Y-%m-%d) by bench/run-forms.sh."
    echo
    echo "| layout | wall time (s) | peak memory (MB) |"
    echo "|---|---|---|"
    for layout in "--form" "--form-tables" "--tables" "--split none"; do
        read -r t m < <(median $layout)
        echo "| \`$layout\` | $t | $m |"
    done
} > bench/forms-notes.md
cat bench/forms-notes.md
