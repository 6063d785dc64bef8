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

failed=()
ran=0
for t in "${targets[@]}"; do
  name="$(basename "$t")"
  if [[ -n "$filter" && "$name" != *"$filter"* ]]; then
    continue
  fi
  seeds="$build/fuzz/seeds/$name"
  corpus="$build/corpus/$name"
  artifacts="$build/fuzz-artifacts/$name"
  log="$build/fuzz-logs/$name.log"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  echo "== $name (${seconds}s)"
  ran=$((ran + 1))
  # New inputs go to the first folder; the seeds are read only.
  rc=0
  "$t" "$corpus" "$seeds" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" >"$log" 2>&1 || rc=$?
  if [ "$rc" -eq 0 ]; then
    grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|stat::new_units_added)' "$log" || true
  else
    failed+=("$name")
    tail -n 60 "$log"
    echo "!! $name found a fault (exit $rc); full log: $log; inputs: $artifacts/"
  fi
done

if [ "$ran" -eq 0 ]; then
  echo "no fuzz target matches '$filter'" >&2
  exit 1
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets that found a fault: ${failed[*]}" >&2
  exit 1
fi
echo "all $ran fuzz targets ran ${seconds}s without a fault"
