#!/usr/bin/env bash
# Checks a Debian package of Tabvance as a fresh machine would meet it: lintian finds no error
# (its warnings are shown), and the programs of the unpacked tree run and export.
#   scripts/check-package.sh build/release/tabvance_1.0.0_amd64.deb
set -euo pipefail
deb=$(realpath "$1")
cd "$(dirname "$0")/.."

echo "== lintian $deb"
# Errors are fatal, warnings are shown; the package is built from a CMake tree, not from a Debian
# source package, so lintian is not asked about the source.
lintian --fail-on error "$deb"

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
echo "== unpacked: $(find "$tree" -type f | wc -l) files"
cli="$tree/usr/bin/tabvance-cli"
version=$("$cli" --version)
expected=$(dpkg-deb -f "$deb" Version)
if [ "$version" != "tabvance-cli $expected" ]; then
    echo "check-package.sh: tabvance-cli --version says \"$version\", the package is $expected" >&2
    exit 1
fi
echo "== $version"
# The samples the package installs, exported twice: once as a user would, once more to check that
# the two runs write the same bytes.
samples="$tree/usr/share/tabvance/Samples"
for run in 1 2; do
    SOURCE_DATE_EPOCH=1700000000 "$cli" export --tables --layout per-file -o "$tree/run$run.xlsx" "$samples"
done
cmp "$tree/run1.xlsx" "$tree/run2.xlsx"
QT_QPA_PLATFORM=offscreen "$tree/usr/bin/tabvance" --version
for f in usr/share/doc/tabvance/copyright usr/share/doc/tabvance/changelog.gz \
         usr/share/man/man1/tabvance.1.gz usr/share/man/man1/tabvance-cli.1.gz \
         usr/share/applications/tabvance.desktop; do
    [ -f "$tree/$f" ] || { echo "check-package.sh: the package lacks /$f" >&2; exit 1; }
done
echo "check-package.sh: $deb is sound"
