#!/usr/bin/env bash
# The fault benchmark: 10,000 realistic documents of which 5 % are broken (truncated, encrypted,
# not a ZIP, XML errors; bench/break_documents.py), exported by `tabvance-cli export` in every
# layout. Each run must complete, report every broken document exactly once and no other; the
# peak RSS and the time of each run are printed. Then the longest wait between the window's
# event passes (bench_event_gaps) over the same set, and over 100 legacy .doc documents, which
# go through LibreOffice in one batch.
#
#   bench/run-faults.sh
#
# Environment: BENCH_BUILD (build folder, default build/bench-release), BENCH_DATA (document
# sets, default build/bench-data; the realistic10000 set is generated there when missing, the
# broken copy and the .doc set are made beside it; never committed), JOBS (build jobs, default 2),
# SET (the source set, default realistic10000). The figures go to the terminal; the ones quoted
# in docs are kept in bench/faults-notes.md.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-2}
build=${BENCH_BUILD:-$root/build/bench-release}
data=${BENCH_DATA:-$root/build/bench-data}
set_name=${SET:-realistic10000}
python=/usr/bin/python3   # the Debian interpreter, which has python-docx

echo "== build (Release) in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTABVANCE_BENCH=ON -DTABVANCE_GUI=OFF -DTABVANCE_TESTS=OFF >/dev/null
cmake --build "$build" -j"$jobs" --target tabvance-cli bench_event_gaps >/dev/null
cli=$build/bin/tabvance-cli
gaps=$build/bin/bench_event_gaps

echo "== document sets in $data"
mkdir -p "$data"
$python bench/generate_documents.py "$data" "$set_name"
broken=$data/$set_name-broken
$python bench/break_documents.py "$data/$set_name" "$broken"
listing=$broken.broken.tsv
total=$(find "$broken" -type f | wc -l)
echo "$total documents, $(wc -l <"$listing") broken: $(cut -f2 "$listing" | sort | uniq -c | xargs)"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cut -f1 "$listing" | sed "s|^|$broken/|" | sort >"$out/expected"
status=0
for layout in "--tables --layout single" "--tables --layout per-file" "--layout single" "--layout per-file"; do
    for ext in xlsx csv; do
        # A CSV holds one sheet: the per-file layouts go to the workbook only.
        [ "$ext" = csv ] && [ "${layout#*per-file}" != "$layout" ] && continue
        name="export $layout -o .$ext"
        # shellcheck disable=SC2086
        if ! /usr/bin/time -v -o "$out/time" "$cli" export $layout -o "$out/result.$ext" "$broken" \
            >"$out/stdout" 2>"$out/stderr"; then
            : # the exit status says some documents failed; the checks below say whether rightly
        fi
        [ -s "$out/result.$ext" ] || { echo "FAIL $name: no result was saved"; status=1; }
        # Each failure line names its document: "tabvance-cli: PATH: CAUSE (step N)". A cut to the
        # sheet's limits is told on a line of its own too; it is not a failure and counted apart.
        perl -ne 'next if /did not fit the sheet and was cut/; print "$1\n" if m{^tabvance-cli: (/.*?\.docx): }' \
            "$out/stderr" | sort >"$out/reported"
        cuts=$(grep -c 'did not fit the sheet and was cut' "$out/stderr" || true)
        once=$(sort -u "$out/reported" | comm -12 - "$out/expected" | wc -l)
        twice=$(uniq -d "$out/reported" | wc -l)
        missing=$(comm -23 "$out/expected" <(sort -u "$out/reported") | wc -l)
        extra=$(comm -13 "$out/expected" <(sort -u "$out/reported") | wc -l)
        kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$out/time")
        wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$out/time")
        verdict=ok
        if [ "$twice" -ne 0 ] || [ "$missing" -ne 0 ] || [ "$extra" -ne 0 ]; then
            verdict=FAIL
            status=1
        fi
        printf '%-4s %-42s reported once %d/%d, twice %d, missing %d, not broken %d, cut %d; peak RSS %d MB; %s; %s\n' \
            "$verdict" "$name" "$once" "$(wc -l <"$out/expected")" "$twice" "$missing" "$extra" "$cuts" \
            $((kb / 1024)) "$wall" "$(tail -n 1 "$out/stdout")"
        rm -f "$out/result.$ext"
    done
done

echo "== the window's longest wait between event passes"
mapfile -d '' documents < <(find "$broken" -type f -print0 | sort -z)
"$gaps" --layout tables-single "${documents[@]}" 2>/dev/null

# 100 legacy documents: the first realistic documents saved as Word 97-2003 .doc by one
# LibreOffice call (LibreOffice's .doc bytes are not reproducible, so this set is made once).
legacy=$data/legacy-doc100
if [ "$(ls "$legacy"/*.doc 2>/dev/null | wc -l)" -ne 100 ]; then
    rm -rf "$legacy" && mkdir -p "$legacy/src"
    mapfile -d '' -n 100 sources < <(find "$data/$set_name" -type f -name '*.docx' -print0 | sort -z)
    for n in "${!sources[@]}"; do
        cp "${sources[$n]}" "$legacy/src/$(printf 'd%03d' $((n + 1))).docx"
    done
    profile=$(mktemp -d)
    soffice --headless --norestore -env:UserInstallation=file://$profile --convert-to doc \
        --outdir "$legacy" "$legacy/src"/*.docx >/dev/null 2>&1
    rm -rf "$profile" "$legacy/src"
fi
"$gaps" --layout tables-single "$legacy"/*.doc 2>/dev/null
exit $status
