#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it, optionally with a PDF file.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
bash scripts/install-deps.sh
# ccache may reuse objects compiled in another checkout of the project.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
# Sources built with the precompiled header are cacheable only with these.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARDEEL_TEST_BUILD=OFF -DPARDEEL_BUILD_TESTS=OFF -DPARDEEL_BUILD_BENCH=OFF
cmake --build build -j"$(nproc)" --target pardeel
args=()
for a in "$@"; do
    # A relative file path is taken from where the command was started.
    if [ -e "$a" ] && [[ "$a" != /* ]]; then a="$OLDPWD/$a"; fi
    args+=("$a")
done
exec "$here/build/bin/pardeel" "${args[@]}"
