#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 16 and runs each of them for the
# given time, starting from the seeds the build writes. Runs every target,
# then fails when any of them found a fault (crash, leak, time-out, out of
# memory); the input that found it is kept under <build>/fuzz-artifacts/.
#   scripts/fuzz.sh [seconds per target, default 300] [target name filter]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TAVA_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-300}"
filter="${2:-}"
jobs="${TAVA_JOBS:-$(nproc)}"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
  -DTAVA_FUZZ=ON -DTAVA_BUILD_TESTS=OFF -DTAVA_BUILD_BENCH=OFF
cmake --build "$build" -j "$jobs"

mapfile -t targets < <(find "$build/fuzz" -type f -executable -name '*_fuzz' | sort)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets were built" >&2
  exit 1
fi

# Crash reports name files and lines only when the sanitizers find a symbolizer.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ]; then
  for s in llvm-symbolizer-16 llvm-symbolizer; do
    if command -v "$s" >/dev/null; then
      export ASAN_SYMBOLIZER_PATH="$(command -v "$s")"
      break
    fi
  done
fi

# Runs one target; its output goes to <build>/fuzz-logs/<name>.log and its
# exit status to <name>.rc.
run_target() {
  local t="$1" name
  name="$(basename "$t")"
  local seeds="$build/fuzz/seeds/$name" corpus="$build/corpus/$name"
  local artifacts="$build/fuzz-artifacts/$name" log="$build/fuzz-logs/$name.log" rc=0
  mkdir -p "$corpus" "$artifacts" "$build/fuzz-logs"
  # New inputs go to the first folder; the seeds are only read.
  "$t" "$corpus" "$seeds" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" >"$log" 2>&1 || rc=$?
  echo "$rc" >"$build/fuzz-logs/$name.rc"
}

selected=()
for t in "${targets[@]}"; do
  if [[ -z "$filter" || "$(basename "$t")" == *"$filter"* ]]; then
    selected+=("$t")
  fi
done
if [ ${#selected[@]} -eq 0 ]; then
  echo "no fuzz target matches '$filter'" >&2
  exit 1
fi

# Every target runs to its end, several at a time (each is one process).
echo "running ${#selected[@]} fuzz targets for ${seconds}s each, $jobs at a time"
rm -f "$build"/fuzz-logs/*.rc
running=0
for t in "${selected[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  run_target "$t" &
  running=$((running + 1))
done
wait

failed=()
for t in "${selected[@]}"; do
  name="$(basename "$t")"
  log="$build/fuzz-logs/$name.log"
  rc="$(cat "$build/fuzz-logs/$name.rc" 2>/dev/null || echo "none")"
  echo "== $name"
  if [ "$rc" = 0 ]; then
    grep -E '^(stat::number_of_executed_units|stat::new_units_added)' "$log" || true
  else
    failed+=("$name")
    tail -n 60 "$log"
    echo "!! $name found a fault (exit $rc); full log: $log; inputs: $build/fuzz-artifacts/$name/"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets that found a fault: ${failed[*]}" >&2
  exit 1
fi
echo "all ${#selected[@]} fuzz targets ran ${seconds}s without a fault"
