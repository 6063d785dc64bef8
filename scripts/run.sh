#!/usr/bin/env bash
# Installs what is missing, builds Tava Updater and runs it on the simulated
# machine with an emulated Tava (HDMI unless TAVA_SIM_UNIT says mdp, usbc or
# none), against the loopback stand-in of the maker's report service.
#
#   scripts/run.sh              with a display: the window opens for you to
#                               log in and update the emulated unit; without
#                               one: a scripted user does it under Xvfb
#   scripts/run.sh --scripted   the scripted user, even with a display
#
# The scripted run saves a picture of every screen it passes, prints where
# they are and the report the service received, and exits non-zero unless
# the update succeeded. Variables of the simulation (not of the program):
#   TAVA_SIM_UNIT        hdmi (default), mdp, usbc or none
#   TAVA_SIM_TIME_SCALE  how much faster than real time the simulation runs
#                        (default 30; a real DDC/CI update takes ~7.4 min)
#   TAVA_SIM_HOME        the simulated user's folders (kept between runs)
#   TAVA_BUILD_DIR       the build folder (default build/)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TAVA_BUILD_DIR:-$root/build}"
scripted=0
[ "${1:-}" = "--scripted" ] && scripted=1
[ -z "${DISPLAY:-}" ] && scripted=1

bash "$root/scripts/install-deps.sh"
export CXX="${CXX:-g++-12}" CC="${CC:-gcc-12}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target tava_test_gui_app tava_test_gui_scripted \
    tava-service-standin

standin="$build/tools/service_standin/tava-service-standin"
if [ "$scripted" = 1 ]; then
    exec python3 "$root/tests/whole_run/whole_run.py" --print \
        --program "$build/bin/tava_test_gui_scripted" --standin "$standin" \
        --work "$build/run" --unit "${TAVA_SIM_UNIT:-hdmi}" \
        --time-scale "${TAVA_SIM_TIME_SCALE:-30}" --timeout 1200
fi

reports="$build/run/reports"
mkdir -p "$reports"
"$standin" --reports "$reports" &
standin_pid=$!
trap 'kill "$standin_pid" 2>/dev/null || true' EXIT
export TAVA_SIM_TIME_SCALE="${TAVA_SIM_TIME_SCALE:-30}"
"$build/bin/tava_test_gui"
echo "Reports the service received: $reports"
ls -1 "$reports"
