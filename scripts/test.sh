#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite, then builds the
# tests labelled "sanitize" with AddressSanitizer and UndefinedBehaviorSanitizer and runs them,
# then builds the fuzz targets and runs each briefly.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# ccache may reuse objects compiled in another checkout of the project.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
# Sources built with the precompiled header are cacheable only with these.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 900

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARDEEL_SANITIZE=ON -DPARDEEL_BUILD_BENCH=OFF
cmake --build build-sanitize -j"$jobs" --target sanitize_tests
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions="$PWD/scripts/lsan.supp":print_suppressions=0
ctest --test-dir build-sanitize --output-on-failure -j"$jobs" -L sanitize --timeout 1800 --no-tests=ignore

# The fuzz targets build with clang and run ten seconds each on seeds made from the corpus, so
# the harness keeps building and its findings fail CI; long runs are by hand
# (scripts/fuzz.sh 3600 TARGET). A fixed seed keeps the CI run repeatable.
PARDEEL_FUZZ_SEED=1 bash scripts/fuzz.sh 10
