#!/usr/bin/env bash
# Installs the Debian packages Tabvance needs to build, test and run, when they are missing.
#   --with-libreoffice   also install LibreOffice Writer, for the legacy formats Tabvance does not
#                        read itself: Word 6/95 and older, Word 2003 XML, WordPerfect, Works
#                        (Word 97-2003 .doc and RTF are read without it)
#                        and Calc (the tests open the CSV files we write in it)
#   --with-screen-tools  also install Xvfb and the tools that take screenshots of the window
#   --with-bench-tools   also install what bench/run-benchmarks.sh needs: python-docx for the
#                        Python comparison script, matplotlib for the plots, GNU time for memory
#   --with-packaging-tools  also install what makes and checks the Debian package
#                        (scripts/package.sh): dpkg-dev for dpkg-shlibdeps, lintian
#   --with-fuzzers       also install clang and its runtime libraries (libFuzzer, the
#                        sanitizers) for the fuzz targets of fuzz/
set -euo pipefail

packages=(
    g++ make cmake pkg-config
    qt6-base-dev libgl-dev           # the desktop program, settings, dialogs, processes
    libzip-dev libpugixml-dev        # reading .docx and .odt packages
    libxlsxwriter-dev                # writing .xlsx
    libuchardet-dev                  # guessing the encoding of .txt files
    libxml2-dev                      # parsing HTML pages (web pages saved as .doc)
    libqpdf-dev                      # the fields of PDF forms
    libgtest-dev libbenchmark-dev    # tests and benchmarks
    python3 python3-openpyxl         # an independent reader of our .xlsx, for the tests
    python3-pypdf                    # an independent reader of PDF forms, for the tests
    desktop-file-utils appstream     # the desktop's validators of our desktop entry and metainfo
    fonts-liberation2 xdg-utils      # Arial-metric fonts; opening files and folders on the desktop
    clang-format                     # the code's style, checked by scripts/check-format.sh
)
for arg in "$@"; do
    case "$arg" in
        --with-libreoffice) packages+=(libreoffice-writer-nogui libreoffice-calc-nogui) ;;
        --with-screen-tools) packages+=(xvfb xauth imagemagick xdotool) ;;
        --with-bench-tools) packages+=(python3-docx python3-matplotlib time) ;;
        --with-fuzzers) packages+=(clang libclang-rt-14-dev) ;;
        --with-packaging-tools) packages+=(dpkg-dev lintian) ;;
        *) echo "install-deps.sh: unknown option $arg" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps.sh: everything needed is installed"
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo >/dev/null; then
    sudo=(sudo)
else
    echo "install-deps.sh: these packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
    exit 1
fi
echo "install-deps.sh: installing ${missing[*]}"
"${sudo[@]}" apt-get update -qq
# With recommended packages, as the suite is tested (LibreOffice and Qt work as Debian ships them).
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}"
