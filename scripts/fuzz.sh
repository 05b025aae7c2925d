#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (engine libraries only) and runs each one on seeds
# made from the corpus. Usage: scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET ...]
# The default is 20 s per target; CI (scripts/test.sh) runs 10 s so the harness keeps building
# and running. Longer runs are by hand, e.g. `scripts/fuzz.sh 3600 fuzz_document`. Findings
# (crash-*, leak-*, timeout-*, oom-*) are written to build-fuzz/findings/TARGET/ and make the
# script fail. PARDEEL_FUZZ_SEED fixes libFuzzer's random seed, so a run can be repeated.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
jobs=$(nproc)
build=build-fuzz
corpus=${PARDEEL_FUZZ_CORPUS:-../shared/corpus}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DPARDEEL_BUILD_FUZZERS=ON -DPARDEEL_TEST_BUILD=ON -DPARDEEL_BUILD_TESTS=OFF \
    -DPARDEEL_BUILD_BENCH=OFF > "$build.log"
cmake --build "$build" -j"$jobs" --target fuzzers

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    mapfile -t targets < <(cd "$build/fuzz" && ls fuzz_* | sort)
fi
if [ ! -d "$build/seeds" ] && [ -d "$corpus" ]; then
    python3 scripts/fuzz-seeds.py "$corpus" "$build/seeds"
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The targets run side by side, one a core (nproc counts the cores this run may use) and no more
# at a time than their memory limits fit in the memory available; each keeps its own time and
# seed. Their reports are printed in the targets' order once all have ended.
rss_mb=2560
available_mb=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo 2>/dev/null || echo 0)
parallel=${PARDEEL_FUZZ_JOBS:-$jobs}
[ "$available_mb" -gt 0 ] && [ $((available_mb / rss_mb)) -lt "$parallel" ] && parallel=$((available_mb / rss_mb))
[ "$parallel" -lt 1 ] && parallel=1

# Runs one target into $build/$t.log; its exit status goes to $build/$t.status.
run_target() {
    local t=$1 dict=fuzz/pdf.dict
    case $t in fuzz_cmap) dict=fuzz/cmap.dict ;; fuzz_decode_* | fuzz_font) dict= ;; esac
    local findings="$build/findings/$t" work="$build/work/$t"
    mkdir -p "$findings" "$work" "$build/seeds/$t"
    local args=(-max_total_time="$seconds" -timeout=25 -rss_limit_mb="$rss_mb" -max_len=1048576
                -artifact_prefix="$findings/" -print_final_stats=1)
    [ -n "$dict" ] && args+=(-dict="$dict")
    [ -n "${PARDEEL_FUZZ_SEED:-}" ] && args+=(-seed="$PARDEEL_FUZZ_SEED")
    local status=0
    "$build/fuzz/$t" "${args[@]}" "$work" "$build/seeds/$t" > "$build/$t.log" 2>&1 || status=$?
    echo "$status" > "$build/$t.status"
}

echo "== running ${#targets[@]} targets for ${seconds}s each, $parallel at a time"
for t in "${targets[@]}"; do
    rm -f "$build/$t.status"
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do
        wait -n || true
    done
    run_target "$t" &
done
wait

failed=0
for t in "${targets[@]}"; do
    echo "== $t (${seconds}s)"
    if [ "$(cat "$build/$t.status" 2>/dev/null || echo missing)" != 0 ]; then
        echo "!! $t found a fault; see $build/$t.log and $build/findings/$t/"
        tail -40 "$build/$t.log"
        failed=1
    fi
    grep -E "^stat::number_of_executed_units|^stat::new_units_added" "$build/$t.log" | tr '\n' ' ' || true
    echo
done
exit $failed
