#!/usr/bin/python3
"""The main thread at rest and its answer to D-Bus.

Starts the built host with the stand-in engine under Xvfb and prints:
- how often its main thread wakes while nothing happens (context switches of
  that thread over the idle window, per second: machine-independent);
- with --dbus, how long a desktop-portal signal takes from the portal to the
  "flutter/settings" message it causes (a private session bus and the test
  build's fake portal), the median and the worst of N rounds.

    bench/shell/main_thread_idle.py [--seconds 30] [--dbus 50] [--bundle build/bundle]
"""
import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import time

top = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(top / "tests" / "driver"))

from rumo_driver import Host  # noqa: E402


def switches(pid):
    """Voluntary and involuntary context switches of the process's main thread."""
    total = 0
    for line in pathlib.Path(f"/proc/{pid}/task/{pid}/status").read_text().splitlines():
        if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
            total += int(line.split()[1])
    return total


def idle(bundle, seconds, env):
    with Host(bundle=bundle, env=env) as host:
        host.wait_event("frame")
        host.wait_message("flutter/settings")
        time.sleep(2)  # start-up's last replies and frames
        pid = host.proc.pid
        before = switches(pid)
        time.sleep(seconds)
        woken = switches(pid) - before
        host.close()
    print(f"idle: {woken} wake-ups of the main thread in {seconds} s ({woken / seconds:.2f}/s)")


def dbus_latency(bundle, rounds, fake_portal):
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        address = bus.stdout.readline().strip()
        portal = subprocess.Popen([fake_portal, "1"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                  env={"DBUS_SESSION_BUS_ADDRESS": address, "PATH": "/usr/bin:/bin"})
        assert portal.stdout.readline().strip() == "ready"
        env = {"DBUS_SESSION_BUS_ADDRESS": address, "GSETTINGS_BACKEND": "memory"}
        with Host(bundle=bundle, env=env) as host:
            host.wait_message("flutter/settings")
            time.sleep(1)
            delays = []
            for i in range(rounds):
                since = host.message_count()
                began = time.monotonic()
                portal.stdin.write(f"{2 - i % 2}\n")  # starts at 1: each round a change
                portal.stdin.flush()
                host.wait_message("flutter/settings", since=since)
                delays.append((time.monotonic() - began) * 1000)
            host.close()
        portal.stdin.close()
        portal.wait(10)
    finally:
        bus.terminate()
        bus.wait(10)
    print(f"dbus: portal signal to settings message over {rounds} rounds: "
          f"median {statistics.median(delays):.2f} ms, worst {max(delays):.2f} ms")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--dbus", type=int, default=0, help="rounds of the portal latency (0: none)")
    parser.add_argument("--bundle", default=os.environ.get("RUMO_BUNDLE", str(top / "build" / "bundle")))
    parser.add_argument("--fake-portal", default=os.environ.get("RUMO_FAKE_PORTAL",
                                                                str(top / "build" / "bin" / "rumo_fake_portal")))
    args = parser.parse_args()
    # No session bus: nothing but the window and the engine can wake the host.
    idle(args.bundle, args.seconds, {"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent", "NO_AT_BRIDGE": "1"})
    if args.dbus:
        if not shutil.which("dbus-daemon") or not os.path.exists(args.fake_portal):
            print("dbus: skipped (needs dbus-daemon and the test build's rumo_fake_portal)")
        else:
            dbus_latency(args.bundle, args.dbus, args.fake_portal)


if __name__ == "__main__":
    main()
