#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite, then builds the
# tests labelled "sanitize" with AddressSanitizer and UndefinedBehaviorSanitizer and runs them,
# then builds the fuzz targets and runs each briefly. The test builds are lean
# (PARDEEL_TEST_BUILD: shared libraries, line-table debug information, a fast linker), so the
# whole run fits a two-core machine; each stage prints how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
stage_started=$SECONDS
stage() {
    echo "== stage $1: $((SECONDS - stage_started)) s (total $((SECONDS - started)) s)"
    stage_started=$SECONDS
}

bash scripts/install-deps.sh
stage install
# ccache may reuse objects compiled in another checkout of the project.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
# Sources built with the precompiled header are cacheable only with these.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# Every object built with the precompiled header hashes it (over 200 MB): the inode cache keeps
# its hash between compiler runs.
export CCACHE_INODECACHE=true
# Three builds (tests, sanitizers, fuzzers) share the cache: keep room for all of them.
if command -v ccache > /dev/null; then
    ccache --max-size=40G > /dev/null
    ccache --zero-stats > /dev/null
fi
jobs=$(nproc)
# Window tests spend much of their time waiting for the program to draw: two more tests than
# cores keep the processors busy meanwhile.
test_jobs=$((jobs + 2))

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARDEEL_TEST_BUILD=ON
stage configure
cmake --build build -j"$jobs"
stage build
ctest --test-dir build --output-on-failure -j"$test_jobs" --timeout 1500
stage tests

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARDEEL_TEST_BUILD=ON -DPARDEEL_SANITIZE=ON \
    -DPARDEEL_BUILD_BENCH=OFF
cmake --build build-sanitize -j"$jobs" --target sanitize_tests
stage sanitizer-build
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions="$PWD/scripts/lsan.supp":print_suppressions=0
ctest --test-dir build-sanitize --output-on-failure -j"$test_jobs" -L sanitize --timeout 1800 --no-tests=ignore
stage sanitizer-tests

# The fuzz targets build with clang and run ten seconds each on seeds made from the corpus, so
# the harness keeps building and its findings fail CI; long runs are by hand
# (scripts/fuzz.sh 3600 TARGET). A fixed seed keeps the CI run repeatable.
PARDEEL_FUZZ_SEED=1 bash scripts/fuzz.sh 10
stage fuzz
if command -v ccache > /dev/null; then
    ccache --show-stats | grep -iE "hits|misses|hit rate" || true
fi
