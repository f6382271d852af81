#!/usr/bin/env bash
# The PDF form benchmark: COUNT one-page PDF forms (bench/generate_pdf_forms.py) into one list by a
# Release tabvance-cli with --form, against a pypdf script that reads the same fields
# (bench/pypdf_forms.py) and against as many .docx forms (bench/generate_forms.py); median wall
# time and user+system CPU time of RUNS runs (GNU time).
#
#   bench/run-pdf-forms.sh    RUNS (default 3), COUNT (default 1000), BENCH_BUILD, BENCH_DATA as in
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
pdfs=$data/pdfforms$count
docx=$data/forms$count
[ -d "$pdfs" ] || /usr/bin/python3 bench/generate_pdf_forms.py "$pdfs" "$count"
[ -d "$docx" ] || python3 bench/generate_forms.py "$docx" "$count"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# "wall-seconds cpu-seconds" of one run of the command.
measure() {
    /usr/bin/time -f "%e %U %S" -o "$out/time" "$@" >/dev/null 2>&1
    awk '{printf "%s %.2f\n", $1, $2 + $3}' "$out/time"
}
# "median-wall median-cpu" of RUNS runs.
median() {
    for _ in $(seq "$runs"); do measure "$@"; done |
        awk '{w[NR]=$1; c[NR]=$2} END {n=asort(w); asort(c); print w[int((n+1)/2)], c[int((n+1)/2)]}'
}
echo "| what | wall time (s) | CPU time (s) |"
echo "|---|---|---|"
read -r w c < <(median "$cli" export --form --force -o "$out/pdf.xlsx" "$pdfs")
echo "| $count PDF forms, tabvance-cli --form | $w | $c |"
read -r w c < <(median "$cli" export --form --force -o "$out/docx.xlsx" "$docx")
echo "| $count .docx forms, tabvance-cli --form | $w | $c |"
read -r w c < <(median /usr/bin/python3 bench/pypdf_forms.py "$pdfs" "$out/pypdf.csv")
echo "| $count PDF forms, pypdf script | $w | $c |"
