#!/usr/bin/env bash
# shellcheck disable=SC2317  # the parts are functions called by name
# Installs what is missing, then builds and runs the whole test suite three
# times (plain, under AddressSanitizer with UndefinedBehaviorSanitizer, and
# under ThreadSanitizer), runs every fuzz target briefly, and checks the
# formatting of every C++ source.
#
#   scripts/test.sh [parts]     parts: comma-separated, any of
#                               plain, asan, tsan, fuzz, format (default: all)
#   TAVA_SUITES=plain scripts/test.sh      the same, from the environment
#   TAVA_BUILD_DIR   the plain build folder (default build/); the sanitizer
#                    builds go beside it, in <dir>-asan and <dir>-tsan
#   TAVA_JOBS        parallel build and test jobs (default: nproc)
#
# Every part runs even when an earlier one failed; the summary at the end
# names each part's result and time, and the exit status is non-zero when
# any part failed.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TAVA_BUILD_DIR:-$root/build}"
jobs="${TAVA_JOBS:-$(nproc)}"
# Every part is a function part_<name> below, run in this order.
parts=(plain asan tsan fuzz format)
suites="${1:-${TAVA_SUITES:-all}}"
[ "$suites" = all ] && suites="$(
    IFS=,
    echo "${parts[*]}"
)"

for s in ${suites//,/ }; do
    if [[ " ${parts[*]} " != *" $s "* ]]; then
        echo "unknown part '$s' (${parts[*]})" >&2
        exit 2
    fi
done
wanted() { [[ ",$suites," == *",$1,"* ]]; }

bash "$root/scripts/install-deps.sh" || exit 1

export CXX="${CXX:-g++-12}" CC="${CC:-gcc-12}"

# Commands that run test programs (the build lists each program's tests) go
# through $wrap, which a sanitizer part may set (see sanitizer_works).
wrap=""

# configure_and_build <dir> [cmake options...]
configure_and_build() {
    local dir="$1"
    shift
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" &&
        $wrap cmake --build "$dir" -j "$jobs"
}

# run_suite <dir>: ctest prints its closing "N% tests passed" line itself;
# its output is kept in <dir>/ctest.log, whose list of failed tests the
# summary repeats (a CI log may keep only its end).
run_suite() {
    (cd "$1" && $wrap ctest --output-on-failure -j "$jobs" --timeout 300 2>&1 | tee ctest.log)
}

# sanitizer_works <dir> <flags> <source> <expected text>: builds a tiny
# program with a known fault and checks that the sanitizer reports it, so a
# sanitizer that cannot work here fails loudly instead of passing. g++ 12's
# sanitizers know only the address layouts of kernels with the usual mmap
# randomness (vm.mmap_rnd_bits 28); where it is higher, ThreadSanitizer stops
# at start-up. Then the build (which runs the test programs to list their
# tests) and the suite run without address randomization, through $wrap.
sanitizer_works() {
    local dir="$1" flags="$2" src="$3" expect="$4"
    mkdir -p "$dir/probe"
    printf '%s\n' "$src" >"$dir/probe/probe.cpp"
    "$CXX" -std=c++23 -g "$flags" "$dir/probe/probe.cpp" -o "$dir/probe/probe" -pthread || return 1
    # The probe fails by design: only its report counts.
    [[ "$("$dir/probe/probe" 2>&1)" == *"$expect"* ]] && return 0
    wrap="setarch $(uname -m) -R"
    if [[ "$($wrap "$dir/probe/probe" 2>&1)" == *"$expect"* ]]; then
        echo "$flags runs under '$wrap' (vm.mmap_rnd_bits is" \
            "$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null))"
        return 0
    fi
    echo "$flags does not work here, not even under '$wrap'" >&2
    return 1
}

part_plain() {
    configure_and_build "$build" && run_suite "$build"
}

part_asan() {
    local dir="$build-asan"
    # Leaks fail the run; UndefinedBehaviorSanitizer already stops at the
    # first report (-fno-sanitize-recover=all), the options only add stacks.
    export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp"
    # The leak checker needs ptrace: in a container, CAP_SYS_PTRACE (or
    # seccomp=unconfined); the probe fails when it cannot run.
    sanitizer_works "$dir" "-fsanitize=address" \
        '#include <cstdlib>
         void* volatile kept;
         int main() { kept = std::malloc(41); kept = nullptr; }' \
        "detected memory leaks" || return 1
    configure_and_build "$dir" -DTAVA_SANITIZE=address,undefined && run_suite "$dir"
}

part_tsan() {
    local dir="$build-tsan"
    # Any report fails the run; scripts/tsan.supp lists the one known false
    # positive of libstdc++ 12.
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/tsan.supp"
    sanitizer_works "$dir" "-fsanitize=thread" \
        '#include <thread>
         int shared;
         int main() { std::thread t([] { ++shared; }); ++shared; t.join(); }' \
        "data race" || return 1
    configure_and_build "$dir" -DTAVA_SANITIZE=thread && run_suite "$dir"
}

part_format() {
    (cd "$root" && git ls-files -z '*.cpp' '*.hpp' '*.h' | xargs -0 clang-format --dry-run --Werror)
}

# The libFuzzer programs, built with clang 16, each run for a few seconds
# from its generated seeds; any crash, leak or time-out fails the part. (The
# seeds themselves are replayed by every suite above.)
part_fuzz() {
    bash "$root/scripts/fuzz.sh" "${TAVA_FUZZ_SECONDS:-10}"
}

results=()
failed=0
for part in "${parts[@]}"; do
    wanted "$part" || continue
    echo "==== $part"
    case "$part" in
        plain) log="$build/ctest.log" ;;
        asan | tsan) log="$build-$part/ctest.log" ;;
        *) log="" ;;
    esac
    [ -n "$log" ] && rm -f "$log"
    start=$SECONDS
    if ("part_$part"); then status=passed; else
        status=FAILED
        failed=1
    fi
    elapsed=$((SECONDS - start))
    results+=("$(printf '%-7s %-6s %3dm%02ds' "$part" "$status" $((elapsed / 60)) $((elapsed % 60)))")
    if [ "$status" = FAILED ] && [ -n "$log" ] && [ -f "$log" ]; then
        while IFS= read -r line; do
            results+=("        $line")
        done < <(sed -n '/The following tests FAILED:/,$p' "$log" | sed -n '2,$p' | grep -v '^Errors while running')
    fi
done

echo
echo "==== summary (-j$jobs)"
printf '%s\n' "${results[@]}"
exit "$failed"
