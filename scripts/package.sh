#!/usr/bin/env bash
# Installs what is missing, builds Tabvance (Release, installed under /usr) and makes its Debian
# package with CPack: build/package/tabvance_VERSION_ARCH.deb, to install with
#   sudo apt install ./build/package/tabvance_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --with-packaging-tools
dir=build/package
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DTABVANCE_TESTS=OFF
cmake --build "$dir" -j"$(nproc)"
(cd "$dir" && cpack -G DEB)
ls "$dir"/tabvance_*.deb
