#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 16 and runs each of them.
#   scripts/fuzz.sh [seconds per target, default 300] [target name filter]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TAVA_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-300}"
filter="${2:-}"

bash "$root/scripts/install-deps.sh"
if ! command -v clang++-16 >/dev/null || ! dpkg-query -W libclang-rt-16-dev >/dev/null 2>&1; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq clang-16 libclang-rt-16-dev >/dev/null
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
  -DTAVA_FUZZ=ON -DTAVA_BUILD_TESTS=OFF -DTAVA_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)"

mapfile -t targets < <(find "$build/fuzz" -type f -executable -name '*_fuzz' | sort)
for t in "${targets[@]}"; do
  name="$(basename "$t")"
  [[ -n "$filter" && "$name" != *"$filter"* ]] && continue
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  echo "== $name (${seconds}s)"
  "$t" "$corpus" -max_total_time="$seconds" -print_final_stats=1 2>&1 | grep -E '^(#[0-9]+ +DONE|stat::|==[0-9]+==ERROR|SUMMARY)' || true
done
