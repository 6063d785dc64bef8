#!/usr/bin/env python3
"""A whole run of the program as a user runs it, checked from the outside.

Starts an X server of its own (Xvfb -displayfd), the loopback stand-in of the
report service, then the scripted build of the program on its default
simulated machine with one emulated unit, and checks what the run left: the
screens the scripted user passed (and their pictures), the firmware the unit
runs afterwards, the one report the service received, the saved details,
the log file, the crash database and the exit code. A second fresh
installation (another home, logged in and stopped on the waiting screen)
must get an installation id of its own.

    whole_run.py --program BIN --standin BIN --work DIR --unit hdmi|usbc
                 [--fault refuse_write] [--expect success|failure]
                 [--time-scale N] [--print]
"""

import argparse
import glob
import json
import os
import shutil
import signal
import subprocess
import sys
import time

FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print(f"FAIL: {what}", file=sys.stderr)
    return condition


def die_with_parent():
    """In a child before it runs: end it when this script ends, however."""
    import ctypes
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def start_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
         "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        preexec_fn=die_with_parent)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip():
        sys.exit("Xvfb did not start")
    return server, ":" + number.decode().strip()


def port_free(port):
    """Whether no server listens on the port (connections of an earlier run
    that wait out their close do not count)."""
    import socket
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.settimeout(2)
        return probe.connect_ex(("127.0.0.1", port)) != 0


def start_standin(binary, reports):
    standin = subprocess.Popen([binary, "--reports", reports], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, preexec_fn=die_with_parent)
    line = standin.stdout.readline()
    if "Serving on" not in line:
        standin.kill()
        sys.exit(f"the stand-in service did not start: {line.strip()}")
    return standin


def find_key(value, name):
    """Every value of `name` anywhere in a JSON document."""
    found = []
    if isinstance(value, dict):
        for key, inner in value.items():
            if key == name:
                found.append(inner)
            found.extend(find_key(inner, name))
    elif isinstance(value, list):
        for inner in value:
            found.extend(find_key(inner, name))
    return found


def saved_details(home):
    """The saved details under a home: (the files found, the first one's content)."""
    saved = glob.glob(os.path.join(home, "**", "integrity.json"), recursive=True)
    details = {}
    if saved:
        with open(saved[0]) as f:
            details = json.load(f)
    return saved, details


def in_order(seen, wanted):
    """Whether `wanted` appears in `seen` in this order (others may sit between)."""
    it = iter(seen)
    return all(any(s == w for s in it) for w in wanted)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--standin", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--unit", default="hdmi")
    ap.add_argument("--fault", default="")
    ap.add_argument("--expect", default="success", choices=["success", "failure"])
    ap.add_argument("--time-scale", default="60")
    ap.add_argument("--timeout", type=int, default=600)
    ap.add_argument("--print", action="store_true", help="print the report received")
    args = ap.parse_args()

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    home, out, reports, cwd = (os.path.join(work, d) for d in ("home", "screens", "reports", "cwd"))
    second_home, second_out, second_cwd = (
        os.path.join(work, "second", d) for d in ("home", "screens", "cwd"))
    for d in (home, out, reports, cwd, second_home, second_out, second_cwd):
        os.makedirs(d)
    second_code, second_output = None, ""

    # The program's deployment sends to this fixed port; a server already
    # there (another run) would take the program's reports.
    if not port_free(18443):
        sys.exit("port 18443 is in use: another stand-in service runs; stop it first")
    xvfb, display = start_xvfb()
    standin = start_standin(args.standin, reports)
    env = dict(os.environ)
    env.update({
        "DISPLAY": display, "NO_AT_BRIDGE": "1", "GSETTINGS_BACKEND": "memory",
        "GDK_BACKEND": "x11", "GTK_THEME": "Adwaita",
        "TAVA_SIM_HOME": home, "TAVA_SIM_UNIT": args.unit, "TAVA_SIM_TIME_SCALE": args.time_scale,
        "TAVA_SCRIPT_OUT": out, "TAVA_SCRIPT_TIMEOUT": str(args.timeout - 30),
    })
    if args.fault:
        env["TAVA_SIM_FAULT"] = args.fault
    else:
        env.pop("TAVA_SIM_FAULT", None)
    started = time.monotonic()
    try:
        program = subprocess.run([os.path.abspath(args.program)], cwd=cwd, env=env,
                                 timeout=args.timeout, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True)
        output = program.stdout
        code = program.returncode
        # Another fresh installation: it logs in (which saves the details
        # with its id) and stops on the waiting screen, with no unit.
        second_env = dict(env)
        second_env.update({
            "TAVA_SIM_HOME": second_home, "TAVA_SIM_UNIT": "none",
            "TAVA_SCRIPT_OUT": second_out, "TAVA_SCRIPT_STOP_AT": "waiting",
            "TAVA_SCRIPT_TIMEOUT": "120",
        })
        second_env.pop("TAVA_SIM_FAULT", None)
        second = subprocess.run([os.path.abspath(args.program)], cwd=second_cwd, env=second_env,
                                timeout=150, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True)
        second_code = second.returncode
        second_output = second.stdout
    except subprocess.TimeoutExpired as e:
        output = e.stdout or ""
        if isinstance(output, bytes):
            output = output.decode(errors="replace")
        code = None
    finally:
        standin.send_signal(signal.SIGTERM)
        standin.wait(timeout=30)
        xvfb.terminate()
        xvfb.wait(timeout=30)
    elapsed = time.monotonic() - started

    check(code == 0, f"the program exited with {code}")

    # The screens, in order, each with its picture.
    summary_path = os.path.join(out, "run.json")
    summary = {}
    if check(os.path.exists(summary_path), "the scripted user wrote no run.json"):
        with open(summary_path) as f:
            summary = json.load(f)
    looks = summary.get("looks", [])
    final = "firmware-success" if args.expect == "success" else "firmware-failure"
    check(in_order(looks, ["login", "waiting", "firmware", "firmware-updating", final]),
          f"screens out of order: {looks}")
    check(looks[-1:] == [final], f"the walk did not end on {final}: {looks}")
    for picture in summary.get("screenshots", []):
        check(os.path.getsize(picture) > 0 if os.path.exists(picture) else False,
              f"missing picture {picture}")
    check(not summary.get("message_boxes"), f"message boxes: {summary.get('message_boxes')}")

    # The firmware the unit runs afterwards.
    before, after = summary.get("active_before"), summary.get("active_after")
    if args.expect == "success":
        check(before and after and before != after,
              f"the active firmware did not change: {before} -> {after}")
    else:
        check(any(t.startswith("Tava firmware failed to update") for t in summary.get("texts", [])),
              f"no failure text: {summary.get('texts')}")

    # Exactly one report, with the run's result and test entries.
    stored = sorted(glob.glob(os.path.join(reports, "*.json")))
    report = {}
    if check(len(stored) == 1, f"{len(stored)} reports arrived"):
        with open(stored[0]) as f:
            report = json.load(f)
        if args.print:
            print(json.dumps(report, indent=2))
    summaries = find_key(report, "result_summary") + find_key(report, "result")
    results = [s for s in summaries if isinstance(s, str)]
    if args.expect == "success":
        check("OK" in results, f"the report's result is not OK: {results}")
    else:
        check(any(r.startswith("FAIL: ") for r in results),
              f"the report's result is not FAIL: {results}")
    tests = [t for t in find_key(report, "tests") if isinstance(t, list)]
    entries = tests[0] if tests else []
    names = [t.get("name") for t in entries]
    check("Firmware Update" in names and "Identity" in names,
          f"the report's tests are not the update plan's: {names}")
    update = [t for t in entries if t.get("name") == "Firmware Update"]
    if args.expect == "success":
        check(entries and all(t.get("result") == "Success" for t in entries),
              f"not every test succeeded: {[(t.get('name'), t.get('result')) for t in entries]}")
        identity = [t for t in entries if t.get("name") == "Identity"]
        # The unit names a version a.b.c (d) where the window shows a.b.c.d.
        parts = (after or "").split(".")
        named = f"{'.'.join(parts[:3])} ({parts[3]})" if len(parts) == 4 else "?"
        # The plan reads the identity before and after the update.
        check(len(identity) == 2 and named in identity[-1].get("details", "") and
              named not in identity[0].get("details", ""),
              f"the identity after the update is not {named}: {identity}")
    else:
        check(update and update[0].get("result") != "Success",
              f"the firmware update is not a failure in the report: {update}")

    # The saved details and the unit type.
    saved, details = saved_details(home)
    installation_id = None
    if check(len(saved) == 1, f"integrity.json: {saved}"):
        text = json.dumps(details)
        check("Scripted User" in text and "scripted.user@example.com" in text,
              f"integrity.json lacks the details: {text}")
        unit_type = "TAVA_USBC" if args.unit == "usbc" else "TAVA_HDMI"
        check(unit_type in text, f"integrity.json lacks {unit_type}: {text}")
        installation_id = details.get("user_details", {}).get("uuid")
        check(installation_id and installation_id in find_key(report, "uuid"),
              f"the report is not sent under the saved id {installation_id}: "
              f"{find_key(report, 'uuid')}")

    # Each installation has an id of its own.
    check(second_code == 0, f"the second installation's run exited with {second_code}")
    second_saved, second_details = saved_details(second_home)
    if check(len(second_saved) == 1, f"the second installation's integrity.json: {second_saved}"):
        second_id = second_details.get("user_details", {}).get("uuid")
        check(second_id and second_id != installation_id,
              f"two fresh installations got the same id {second_id}")

    # The log file's start-up lines.
    logs = [p for p in glob.glob(os.path.join(home, "**", "*.log*"), recursive=True)
            if os.path.isfile(p)]
    log_text = ""
    for p in logs:
        with open(p, errors="replace") as f:
            log_text += f.read()
    check("App: Tava Updater v0.21.8" in log_text, f"no start-up line in the logs {logs}")
    check("FirmwareVersions {" in log_text, "no firmware versions line in the logs")

    # No crash event.
    events = [p for p in glob.glob(os.path.join(cwd, "resources", ".sentry-native", "**", "*"),
                                   recursive=True) if os.path.isfile(p)]
    check(not events, f"crash events were written: {events}")

    print(f"whole run ({args.unit}{', ' + args.fault if args.fault else ''}): "
          f"{len(looks)} screens in {elapsed:.1f} s; pictures in {out}")
    if FAILURES:
        print("--- program output ---\n" + output[-6000:], file=sys.stderr)
        if second_output:
            print("--- second installation's output ---\n" + second_output[-3000:],
                  file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
