#!/usr/bin/env bash
# Installs what is missing, checks that the code follows .clang-format, builds with warnings as
# errors and runs the whole test suite.
# Under CI=true it also installs LibreOffice (so the legacy-format tests run), builds and tests
# a Release build with warnings as errors too, makes the Debian package from it and checks it
# (lintian, the unpacked programs), builds the engine without the GUI (so an include of Qt
# Widgets or Qt Gui in the engine breaks the build) and runs its command-line tests, runs the
# suite again with AddressSanitizer and UndefinedBehaviorSanitizer, and builds the fuzzers with
# clang and runs each for ten seconds on its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

if [ "${CI:-}" = "true" ]; then
    bash scripts/install-deps.sh --with-libreoffice --with-fuzzers --with-packaging-tools
else
    bash scripts/install-deps.sh
fi
# Before any build: a file out of style fails the run at once, named.
bash scripts/check-format.sh

# build_and_test DIR LABELS CMAKE_ARGS...: configure, build everything, run the tests whose
# label matches the regular expression LABELS ("" : every test).
build_and_test() {
    local dir=$1 labels=$2; shift 2
    echo "== $dir: configure, build, test ${labels:-(all)}"
    # TESTS=ON: scripts/run.sh and scripts/package.sh configure without the tests, and a cached
    # OFF must not leave this build testing nothing.
    cmake -S . -B "$dir" -DTABVANCE_WERROR=ON -DTABVANCE_TESTS=ON "$@"
    cmake --build "$dir" -j"$jobs"
    QT_QPA_PLATFORM=offscreen ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$jobs" \
        ${labels:+-L "$labels"}
}

build_and_test build/test "" -DCMAKE_BUILD_TYPE=Debug
if [ "${CI:-}" = "true" ]; then
    # The optimiser sees warnings the Debug build does not (uninitialised paths once inlined).
    # Installed under /usr, as the package is.
    build_and_test build/release "" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
    echo "== build/release: Debian package"
    rm -f build/release/tabvance_*.deb
    (cd build/release && cpack -G DEB)
    bash scripts/check-package.sh build/release/tabvance_*.deb
    # The build is the check here. The engine compiles the same with the GUI off (same sources,
    # flags and build type as build/test, whose run covered it), so only what differs without the
    # GUI runs again: the command line, its help and its manual page installed alone.
    build_and_test build/engine-only cli -DCMAKE_BUILD_TYPE=Debug -DTABVANCE_GUI=OFF
    # Leaks stay fatal; tests/lsan.supp names the third-party libraries whose process-lifetime
    # state LeakSanitizer would otherwise report (it needs an absolute path).
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
        build_and_test build/sanitize "" -DCMAKE_BUILD_TYPE=Debug -DTABVANCE_SANITIZE=ON
    # A fault that the seeds or a short run reach breaks CI; long runs are fuzz/run.sh's job.
    echo "== build/fuzz: configure, build, run each fuzzer for 10 s"
    CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTABVANCE_WERROR=ON \
        -DTABVANCE_FUZZ=ON -DTABVANCE_SANITIZE=ON -DTABVANCE_GUI=OFF -DTABVANCE_TESTS=OFF
    cmake --build build/fuzz -j"$jobs" --target fuzzers
    bash fuzz/run.sh build/fuzz 10
fi
