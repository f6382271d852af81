#!/usr/bin/env bash
# The export benchmark, in one command: builds Release, generates the document sets, runs
# `tabvance-cli export`, the floor (bench/floor.cpp) and the Python peer
# (bench/peers/docx_to_xlsx.py) on the same sets in table and text modes, and rewrites
# docs/benchmarks.md with medians, ratios, peak memory and the plots (docs/bench-*.png).
#
#   bench/run-benchmarks.sh            everything (about 15 minutes on two cores)
#   QUICK=1 bench/run-benchmarks.sh    small sets and one run each, to check the script
#
# Environment: RUNS (runs per measurement, default 3), PEER_RUNS (runs of the Python peer on the
# medium set, default 2: each takes about a minute), JOBS (build jobs, default 2),
# BENCH_BUILD (build folder, default build/bench-release), BENCH_DATA (document sets, default
# build/bench-data; generated once and kept, never committed), CORPUS (the shared corpus of real
# documents, default ../shared/corpus; its .docx row is left out when it is absent).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${RUNS:-3}
peer_runs=${PEER_RUNS:-2}
jobs=${JOBS:-2}
build=${BENCH_BUILD:-$root/build/bench-release}
data=${BENCH_DATA:-$root/build/bench-data}
python=/usr/bin/python3   # the Debian interpreter, which has python-docx and matplotlib
quick=${QUICK:-}

bash scripts/install-deps.sh --with-bench-tools --with-libreoffice

echo "== build (Release) in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTABVANCE_BENCH=ON -DTABVANCE_GUI=OFF -DTABVANCE_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target tabvance-cli bench_floor
cli=$build/bin/tabvance-cli
floor=$build/bin/bench_floor
peer=$root/bench/peers/docx_to_xlsx.py

if [ -n "$quick" ]; then
    runs=1
    peer_runs=1
    count_sets=(docs100 docs300)
    row_sets=(rows1000 rows10000)
    main_sets=(small realistic100)
    peer_row_sets=(rows1000)
    legacy_count=10
else
    count_sets=(docs100 docs3000 docs10000)
    row_sets=(rows1000 rows10000 rows100000)
    main_sets=(medium realistic realistic-lo large)
    peer_row_sets=(rows1000 rows10000)
    legacy_count=300
fi
echo "== document sets in $data"
$python bench/generate_documents.py "$data" "${main_sets[@]}" "${count_sets[@]}" "${row_sets[@]}"

# The shared corpus's .docx files (real documents from many word processors), every one below
# it linked into one folder under a name that keeps its path; left out when there is no corpus.
corpus=${CORPUS:-$root/../shared/corpus}
if [ -d "$corpus" ]; then
    rm -rf "$data/corpus-docx" && mkdir -p "$data/corpus-docx"
    (cd "$corpus" && find . -type f -name '*.docx' ! -path './expected/*' | sort) | while read -r f; do
        f=${f#./}
        ln -s "$corpus/$f" "$data/corpus-docx/${f//\//_}"
    done
    main_sets+=(corpus-docx)
else
    echo "== no corpus at $corpus: its row is left out"
fi

# The legacy set: Word 97-2003 .doc files that LibreOffice wrote from generated documents with
# known tables (bench/generate_legacy.py: 1-3 tables with merges each, some nested, some ending
# the document); LibreOffice's .doc bytes are not reproducible, so the set is made once.
legacy_src=$data/legacy-src$legacy_count
legacy=$legacy_src/doc
if [ "$(ls "$legacy"/*.doc 2>/dev/null | wc -l)" -ne "$legacy_count" ]; then
    rm -rf "$legacy_src"
    $python bench/generate_legacy.py make "$legacy_src" "$legacy_count"
fi

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
results=$root/build/bench-results.tsv
mkdir -p "$(dirname "$results")"
printf 'set\tmode\tprogram\trun\tseconds\tpeak_kb\tcpu_seconds\n' >"$results"

# measure SET MODE PROGRAM RUN command...: one timed run, appended to the results.
measure() {
    local set=$1 mode=$2 program=$3 run=$4; shift 4
    rm -f "$out"/*.xlsx
    local start end
    start=$(date +%s.%N)
    if ! /usr/bin/time -v -o "$out/time.txt" "$@" >"$out/stdout.txt" 2>"$out/stderr.txt"; then
        # tabvance-cli and the floor exit with 1 when some documents failed but the workbook was
        # saved (the shared corpus holds damaged and encrypted files on purpose): the run did its
        # work and is kept, with what it reported.
        if ! grep -q -e '^Exported .* to ' -e '^floor: [0-9]* documents' "$out/stdout.txt"; then
            echo "   $program failed on $set ($mode), left out of the results:" >&2
            tail -5 "$out/stderr.txt" >&2
            return 0
        fi
        echo "   $program on $set ($mode): $(tail -1 "$out/stdout.txt")" >&2
    fi
    end=$(date +%s.%N)
    local kb seconds cpu
    kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$out/time.txt")
    cpu=$(awk -F': ' '/User time|System time/ {s += $2} END {print s}' "$out/time.txt")
    seconds=$(echo "$end - $start" | bc -l)
    printf '%s\t%s\t%s\t%s\t%.3f\t%s\t%s\n' "$set" "$mode" "$program" "$run" "$seconds" "$kb" "$cpu" >>"$results"
    printf '   %-10s %-6s %-14s run %s: %7.3f s  %7d KB  cpu %6.2f s\n' "$set" "$mode" "$program" "$run" "$seconds" "$kb" "$cpu"
}

# run_set SET MODE RUNS PROGRAMS...: the programs in turn, RUNS rounds, so that the machine's
# moods fall on all of them alike.
run_set() {
    local set=$1 mode=$2 n=$3; shift 3
    local input=$data/$set
    local r p
    for ((r = 1; r <= n; r++)); do
        for p in "$@"; do
            case "$p:$mode" in
            tabvance:tables) measure "$set" "$mode" "$p" "$r" "$cli" export --tables --layout per-file -o "$out/t.xlsx" "$input" ;;
            tabvance:text) measure "$set" "$mode" "$p" "$r" "$cli" export --split comma --layout per-file -o "$out/t.xlsx" "$input" ;;
            converter:tables) measure "$set" "$mode" "$p" "$r" "$cli" export --via-libreoffice --tables --layout per-file -o "$out/t.xlsx" "$input" ;;
            sequential:tables) measure "$set" "$mode" "$p" "$r" "$cli" export --jobs 0 --tables --layout per-file -o "$out/t.xlsx" "$input" ;;
            sequential:text) measure "$set" "$mode" "$p" "$r" "$cli" export --jobs 0 --split comma --layout per-file -o "$out/t.xlsx" "$input" ;;
            floor:tables) measure "$set" "$mode" "$p" "$r" "$floor" --tables -o "$out/f.xlsx" "$input" ;;
            floor:text) measure "$set" "$mode" "$p" "$r" "$floor" --split , -o "$out/f.xlsx" "$input" ;;
            peer:tables) measure "$set" "$mode" "$p" "$r" $python "$peer" --tables -o "$out/p.xlsx" "$input" ;;
            peer:text) measure "$set" "$mode" "$p" "$r" $python "$peer" --split , -o "$out/p.xlsx" "$input" ;;
            esac
        done
    done
}

echo "== uptime before: $(uptime)"
echo "== main sets"
for set in "${main_sets[@]}"; do
    for mode in tables text; do
        if [ "$set" = large ]; then
            run_set "$set" "$mode" "$runs" tabvance floor
            run_set "$set" "$mode" 1 peer
        else
            run_set "$set" "$mode" "$runs" tabvance sequential floor
            run_set "$set" "$mode" "$peer_runs" peer
        fi
    done
done

echo "== cost against the number of documents (tables)"
for set in "${count_sets[@]}"; do
    case "$set" in
    docs100 | docs300) run_set "$set" tables 1 tabvance floor peer ;;
    *) run_set "$set" tables 1 tabvance floor ;;
    esac
done

echo "== cost against the size of a table (tables)"
for set in "${row_sets[@]}"; do
    run_set "$set" tables 1 tabvance floor
done
for set in "${peer_row_sets[@]}"; do
    run_set "$set" tables 1 peer
done

echo "== $legacy_count legacy .doc files"
ln -sfn "$legacy" "$data/legacy"
# Read by Tabvance itself, and through LibreOffice as before (--via-libreoffice: batched ahead).
run_set legacy tables "$runs" tabvance converter
# Our reading must equal our reading of the .docx each was written from.
$python bench/generate_legacy.py check "$cli" "$legacy_src" | tail -1
# Reading them in turn (one LibreOffice call each, as before batching) costs as much again as
# the baseline below; only the quick run measures it.
[ -n "$quick" ] && run_set legacy tables 1 sequential
# What a user without batching does: one LibreOffice call per document.
one_call_each() {
    local profile f
    profile=$(mktemp -d)
    mkdir -p "$out/lo"
    for f in "$legacy"/*.doc; do
        soffice --headless --norestore -env:UserInstallation=file://$profile --convert-to docx \
            --outdir "$out/lo" "$f" >/dev/null 2>&1
    done
    rm -rf "$profile" "$out/lo"
}
measure legacy tables libreoffice-each 1 bash -c "$(declare -f one_call_each); legacy='$legacy' out='$out' one_call_each"

echo "== uptime after: $(uptime)"
BENCH_DATA=$data $python bench/report.py "$results" docs "$(nproc)"
echo "== docs/benchmarks.md rewritten from $results"
