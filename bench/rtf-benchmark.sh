#!/usr/bin/env bash
# RTF read natively against the LibreOffice route, on generated documents with known tables
# (bench/generate_rtf_sources.py, converted once to .rtf by LibreOffice, not timed):
#   native      tabvance-cli export --tables of the .rtf files
#   libreoffice one soffice call converting them all to .docx (a fresh profile, as the export
#               run's batches start it), then tabvance-cli export --tables of the .docx files
# Prints one line a run and the medians: documents a second, CPU seconds, peak memory.
#
#   bench/rtf-benchmark.sh CLI [COUNT] [RUNS]
# Environment: BENCH_DATA (default build/bench-data).
set -euo pipefail
cd "$(dirname "$0")/.."
cli=$(realpath "${1:?usage: bench/rtf-benchmark.sh CLI [COUNT] [RUNS]}")
count=${2:-100}
runs=${3:-3}
data=${BENCH_DATA:-$PWD/build/bench-data}/rtf$count
python=/usr/bin/python3

$python bench/generate_rtf_sources.py "$data/docx" "$count"
if [ "$(ls "$data/rtf" 2>/dev/null | wc -l)" -lt "$count" ]; then
    profile=$(mktemp -d)
    soffice -env:UserInstallation=file://"$profile" --headless --norestore --convert-to rtf \
        --outdir "$data/rtf" "$data"/docx/*.docx >/dev/null 2>&1
    rm -rf "$profile"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
results=$work/results.tsv

# measure ROUTE RUN command...: wall seconds, CPU seconds and peak KB of one run.
measure() {
    local route=$1 run=$2
    shift 2
    local start end
    start=$(date +%s.%N)
    /usr/bin/time -v -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt"
    end=$(date +%s.%N)
    local kb cpu
    kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
    cpu=$(awk -F': ' '/User time|System time/ {s += $2} END {print s}' "$work/time.txt")
    printf '%s\t%s\t%s\t%s\t%s\n' "$route" "$run" "$(echo "$end - $start" | bc)" "$cpu" "$kb" | tee -a "$results"
}

libreoffice_route() {
    local out=$work/lo profile=$work/profile
    rm -rf "$out" "$profile"
    soffice -env:UserInstallation=file://"$profile" --headless --norestore --convert-to "docx:MS Word 2007 XML" \
        --outdir "$out" "$data"/rtf/*.rtf >/dev/null 2>&1
    "$cli" export --tables --layout per-file --force -o "$work/lo.xlsx" "$out"
}
export -f libreoffice_route
export cli data work

for r in $(seq "$runs"); do
    measure native "$r" "$cli" export --tables --layout per-file --force -o "$work/native.xlsx" "$data/rtf"
    measure libreoffice "$r" bash -c libreoffice_route
done

# Peak memory of the LibreOffice route is soffice's (the larger of the two steps, as /usr/bin/time
# reports the largest process of the tree it waits for).
awk -F'\t' -v n="$count" '
    { secs[$1] = secs[$1] " " $3; cpu[$1] = cpu[$1] " " $4; kb[$1] = kb[$1] " " $5 }
    function median(list,   a, k, i, j, t) {
        k = split(list, a, " ")
        for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
        return a[int((k + 1) / 2)]
    }
    END {
        for (r in secs) {
            s = median(secs[r]); c = median(cpu[r]); m = median(kb[r])
            printf "%s: %d documents, median %.3f s (%.1f documents/s), %.3f CPU s, peak %.0f MB\n", r, n, s, n / s, c, m / 1024
        }
    }' "$results"
