#!/usr/bin/env python3
"""Start-up time to first paint and memory of the desktop program with its WebKit processes.

Usage: bench/window.py [PROGRAM] [--runs N]. Runs the program, and as its reference the plainest
WebKitGTK window (bench/plain_window.c, every setting at its default) showing the same built page,
in turns under one Xvfb, each with its own session bus and a temporary home folder (the first run
creates the data folders, later runs reuse them), and reports, per run and as the medians of the
warm runs:
- first paint: from starting the process until the window titled with the product name shows the
  page's ink (its dark heading text), read from the window through Xlib every 5 ms;
- PSS and USS: the proportional and the private set size of the program and every process it
  started (WebKit's web and network processes), two seconds after the first paint.
"""
import argparse
import os
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "shell"))
import window_harness as harness  # noqa: E402

PRODUCT_NAME = "岚鸮 · 一键接入"
SETTLE_SECONDS = 2.0


def memory_kib(pid):
    """(PSS, USS) of a process. PSS shares libraries with every process that maps them, other
    programs' WebKit processes included, so USS (its private pages) is the steadier figure on a
    busy machine."""
    pss = uss = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as rollup:
            for line in rollup:
                if line.startswith("Pss:"):
                    pss = int(line.split()[1])
                elif line.startswith(("Private_Clean:", "Private_Dirty:")):
                    uss += int(line.split()[1])
    except OSError:
        pass
    return pss, uss


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as comm:
            return comm.read().strip()
    except OSError:
        return "?"


def has_ink(x11, window, width):
    # The heading "连接你的 AI 工具" sits about 130-180 pixels from the top of the page.
    rows = x11.pixels(window, 0, 120, min(width, 400), 70)
    return rows is not None and any(r < 90 and g < 90 and b < 120 for row in rows for (r, g, b) in row)


def build_reference(out_dir):
    """Compiles the plain window; its path."""
    flags = subprocess.run(["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1"], check=True,
                           capture_output=True, text=True).stdout.split()
    binary = os.path.join(out_dir, "plain-window")
    subprocess.run(["cc", "-O2", "-o", binary, os.path.join(HERE, "plain_window.c")] + flags, check=True)
    return binary


def one_run(command, display, home):
    env = {key: value for key, value in os.environ.items()
           if not key.startswith(("XDG_", "WAYLAND", "DBUS_", "WEBKIT_"))}
    env.update(DISPLAY=display.name, HOME=home, NO_AT_BRIDGE="1", GDK_BACKEND="x11")
    x11 = harness.X11(display.name)
    start = time.monotonic()
    session = subprocess.Popen(["dbus-run-session", "--"] + command, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        def painted():
            found = x11.find_viewable(PRODUCT_NAME)
            return found if found and has_ink(x11, found[0], found[1]) else None

        harness.wait_until(painted, "the first paint", timeout=60, interval=0.005)
        first_paint = time.monotonic() - start
        time.sleep(SETTLE_SECONDS)
        program_pids = [pid for pid in harness.descendants(session.pid)
                        if process_name(pid) not in ("dbus-daemon", "dbus-run-session", "at-spi-bus-laun")]
        parts = {pid: (process_name(pid),) + memory_kib(pid) for pid in program_pids}
        return first_paint, parts
    finally:
        os.killpg(session.pid, signal.SIGTERM)
        try:
            session.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(session.pid, signal.SIGKILL)
            session.wait()
        # The next run must not see this run's window.
        harness.wait_until(lambda: x11.find_viewable(PRODUCT_NAME) is None, "the window to close")
        x11.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program", nargs="?",
                        default=os.path.join(HERE, "..", "build", "release", "src", "shell", "fernlark-connect"))
    parser.add_argument("--runs", type=int, default=6)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    page_dir = os.path.join(os.path.dirname(program), "web-dist")

    display = harness.VirtualDisplay()
    scratch = harness.make_home()
    commands = {"program": [program],
                "plain": [build_reference(scratch), page_dir, PRODUCT_NAME, "740", "800"]}
    homes = {name: harness.make_home() for name in commands}
    paints = {name: [] for name in commands}
    totals = {name: [] for name in commands}
    privates = {name: [] for name in commands}
    try:
        for run in range(args.runs):
            # Alternate which one goes first, so neither always meets the other's leftovers.
            order = list(commands) if run % 2 == 0 else list(reversed(commands))
            for name in order:
                first_paint, parts = one_run(commands[name], display, homes[name])
                total = sum(pss for _, pss, _ in parts.values())
                private = sum(uss for _, _, uss in parts.values())
                detail = ", ".join(f"{proc} {pss / 1024:.1f}" for proc, pss, _ in sorted(parts.values()))
                label = "cold" if run == 0 else "warm"
                print(f"run {run + 1} ({label}) {name:7}: first paint {first_paint * 1000:.0f} ms, "
                      f"PSS {total / 1024:.1f} MiB ({detail}), USS {private / 1024:.1f} MiB", flush=True)
                if run > 0:
                    paints[name].append(first_paint)
                    totals[name].append(total)
                    privates[name].append(private)
    finally:
        display.close()
        for home in list(homes.values()) + [scratch]:
            harness.remove_home(home)
    if paints["program"]:
        for name in commands:
            print(f"median of {len(paints[name])} warm runs, {name:7}: first paint "
                  f"{statistics.median(paints[name]) * 1000:.0f} ms, PSS {statistics.median(totals[name]) / 1024:.1f} MiB, "
                  f"USS {statistics.median(privates[name]) / 1024:.1f} MiB")
        ratio = statistics.median(paints["program"]) / statistics.median(paints["plain"])
        print(f"first paint, program / plain window: {ratio:.2f}")


if __name__ == "__main__":
    main()
