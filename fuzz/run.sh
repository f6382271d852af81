#!/usr/bin/env bash
# Runs the fuzzers of a fuzz build (see fuzz/CMakeLists.txt) on their seed corpora.
#   fuzz/run.sh BUILD_DIR SECONDS [TARGET...]
# runs each TARGET (default: all; names without the fuzz_ prefix: docx odt fodt doc rtf
# text html textimport pdf) for SECONDS seconds, one after the other, with its seeds in fuzz/corpus/TARGET
# and its dictionary. What a run finds new goes to BUILD_DIR/fuzz-corpus/TARGET (the
# committed seeds are never written); a crash, leak, timeout or out-of-memory input goes to
# BUILD_DIR/fuzz-findings/ and makes the script fail, naming it. Extra libFuzzer flags can be
# given in FUZZ_FLAGS (e.g. FUZZ_FLAGS=-jobs=2).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: fuzz/run.sh BUILD_DIR SECONDS [TARGET...]}
seconds=${2:?usage: fuzz/run.sh BUILD_DIR SECONDS [TARGET...]}
shift 2
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(docx odt fodt doc rtf text html textimport pdf)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
for t in "${targets[@]}"; do
    fuzzer="$build/fuzz/fuzz_$t"
    [ -x "$fuzzer" ] || { echo "run.sh: $fuzzer is not built" >&2; exit 2; }
    dict="$here/fuzz_$t.dict"
    [ "$t" = fodt ] && dict="$here/fuzz_odt.dict"
    work="$build/fuzz-corpus/$t"
    findings="$build/fuzz-findings"
    mkdir -p "$work" "$findings"
    echo "== fuzz_$t: ${seconds}s on $(ls "$here/corpus/$t" | wc -l) seeds"
    # shellcheck disable=SC2086
    if ! "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
            -dict="$dict" -artifact_prefix="$findings/$t-" ${FUZZ_FLAGS:-} "$work" "$here/corpus/$t" \
            >"$build/fuzz-$t.log" 2>&1; then
        tail -n 60 "$build/fuzz-$t.log" >&2
        failed+=("$t")
        continue
    fi
    grep -E "^stat::(number_of_executed_units|peak_rss_mb|new_units_added)" "$build/fuzz-$t.log" | tr '\n' ' '
    echo
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "run.sh: the fuzzers found faults in: ${failed[*]} (inputs in $build/fuzz-findings)" >&2
    exit 1
fi
