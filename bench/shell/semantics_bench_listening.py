#!/usr/bin/python3
"""The semantics benchmark's AT-SPI runs (*/AtSpi/*) with assistive
technology listening: a private desktop session (tests/driver's
AccessibilitySession) and, in it, a client that subscribes to the events a
screen reader follows, so that the bridge sends each of them over the bus.

  bench/shell/semantics_bench_listening.py build/bin/semantics_bench [--benchmark_filter=...]

Without a filter it runs */AtSpi/*. Other arguments go to the benchmark.
"""

import os
import subprocess
import sys
import time

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(TOP, "tests", "driver"))
from rumo_driver.accessibility import AccessibilitySession  # noqa: E402

LISTENER = """
import signal
import sys
import pyatspi
from gi.repository import GLib
count = {}
def on(event):
    kind = event.type.split(":")[1]
    count[kind] = count.get(kind, 0) + 1
def done():
    print("events heard: %s" % ", ".join("%s %d" % item for item in sorted(count.items())), flush=True)
    pyatspi.Registry.stop()
    return False
pyatspi.Registry.registerEventListener(
    on, "object:children-changed", "object:state-changed", "object:property-change", "object:text-changed")
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, done)
print("listening", flush=True)
pyatspi.Registry.start()
"""


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    bench, args = sys.argv[1], sys.argv[2:]
    if not any(a.startswith("--benchmark_filter") for a in args):
        args.append("--benchmark_filter=/AtSpi/")
    session = AccessibilitySession()
    env = dict(os.environ, **session.host_env())
    env.pop("AT_SPI_BUS_ADDRESS", None)
    env.pop("DISPLAY", None)
    listener = subprocess.Popen([sys.executable, "-c", LISTENER], env=env, stdout=subprocess.PIPE, text=True)
    try:
        if listener.stdout.readline().strip() != "listening":
            sys.exit("the listener did not start")
        time.sleep(0.5)  # its subscriptions reach the registry
        return subprocess.call([bench] + args, env=env)
    finally:
        listener.terminate()
        print(listener.stdout.read().strip())
        listener.wait(10)
        session.close()


if __name__ == "__main__":
    sys.exit(main())
