#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Pardeel need.
# Idempotent: when every package is present it returns at once without touching apt.
set -euo pipefail

PACKAGES=(
    # toolchain
    build-essential cmake ninja-build pkg-config ccache git python3
    # the fast linker of the test builds
    lld
    # Qt 5
    qtbase5-dev qtbase5-private-dev qtdeclarative5-dev libqt5svg5-dev qttools5-dev qttools5-dev-tools
    # engine and product libraries
    zlib1g-dev libpng-dev libjpeg62-turbo-dev libopenjp2-7-dev liblcms2-dev libfreetype-dev
    libfontconfig-dev libtiff-dev libssl-dev libsecret-1-dev libtiff-tools
    # the keyring library: the program loads it at run time (it is not linked), so it is named
    # here and not left to the -dev package's dependencies
    libsecret-1-0
    # fonts used for substitution and by the tests
    fonts-liberation2 fonts-dejavu-core fontconfig fonts-urw-base35 poppler-data fonts-droid-fallback
    # Hangul for Korean text in fonts that are not embedded (the Chinese and Japanese fallback
    # above has none)
    fonts-nanum
    # clang and libFuzzer for the fuzz targets (scripts/fuzz.sh)
    clang libclang-rt-dev
    # test oracles and the offscreen/X test environment
    qpdf poppler-utils mupdf-tools openssl libnss3-tools xvfb xauth libopenjp2-tools jbig2dec python3-numpy python3-pil
    # end-to-end window tests: keys and clicks, screenshots
    xdotool x11-apps imagemagick
    # the preferences' passwords against a private Secret Service
    gnome-keyring libsecret-tools dbus
)

# XPS import: the reference renderer and the converter of the tests and the benchmark (never
# linked), and the TIFF image plugin for images inside packages.
PACKAGES+=(libgxps-utils qt5-image-formats-plugins)

# Table, spreadsheet and Word export: line detection, the XLSX writer, and the readers that check
# the files written (never linked).
PACKAGES+=(libopencv-core-dev libopencv-imgproc-dev libxlsxwriter-dev
    python3-openpyxl python3-docx libreoffice-writer-nogui libreoffice-calc-nogui)

# Desktop integration: the sandbox file managers run thumbnailers in, the desktop entry's
# validator and the MIME default tool of the install test (never linked).
PACKAGES+=(bubblewrap desktop-file-utils xdg-utils)

# Printing to a CUPS queue: the print test starts a scheduler of its own in a temporary folder
# (never the machine's), so only the scheduler and its command-line tools are needed.
PACKAGES+=(cups-daemon cups-client)

# Text recognition and scanning: the recognition engine and its image library with English and
# German language data, photo restoration for clean-up, the scanner access library and its command
# line tools (the test backend lives in libsane1), and the recognisers used as test oracles (never
# linked).
PACKAGES+=(libtesseract-dev libleptonica-dev tesseract-ocr tesseract-ocr-eng tesseract-ocr-deu
    libopencv-photo-dev libsane-dev sane-utils ocrmypdf)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
