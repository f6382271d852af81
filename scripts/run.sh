#!/usr/bin/env bash
# Installs what is missing, builds Tabvance (Release) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh "$@"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTABVANCE_TESTS=OFF
cmake --build build/release -j"$(nproc)"
exec build/release/bin/tabvance
