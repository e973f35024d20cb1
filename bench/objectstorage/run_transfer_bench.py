#!/usr/bin/python3
"""Uploads and downloads of one large file to a loopback object server,
through the host's object storage channel and, side by side in the same run,
with curl's command line doing the same PUT and GET.

  bench/objectstorage/run_transfer_bench.py [--build build] [--size 4294967296] [--rounds 3] [--scratch DIR]

Each round runs, each in a process of its own (for its peak memory):
  put     the file in one PUT (the client's threshold set out of reach)
  parts   the file as the client sends it by default: in parts of 8 MiB,
          four in flight, above 64 MiB
  get     the object into a file
  resume  the same download, continuing a ".temp" file that holds the first
          half of the object (with its ETag file): a Range request for the
          rest, and the checksum of the kept half read from disk
  curl    PUT and GET with curl's command line
Prints the median throughput of each, parts over put, ours over curl's, and
the peak resident memory of each mode. Files go to /dev/shm by default, so
that the disk does not set the pace; when it lacks room for the file and its
download, the largest size that fits is taken (and said).
Build first: ninja -C build oss_bench_server oss_transfer_bench
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run_child(args):
    """Runs a command; returns (stdout, seconds, peak RSS in KiB, CPU seconds)."""
    start = time.monotonic()
    child = subprocess.Popen(args, stdout=subprocess.PIPE)
    out = child.stdout.read()
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    seconds = time.monotonic() - start
    if child.returncode != 0:
        sys.exit("%s failed with status %d" % (" ".join(args[:2]), child.returncode))
    return out.decode(), seconds, usage.ru_maxrss, usage.ru_utime + usage.ru_stime


def main():
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(top, "build"))
    parser.add_argument("--size", type=int, default=4 << 30)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--no-curl", action="store_true", help="skip the curl comparison")
    # Memory-backed by default, so that the disk does not set the pace.
    parser.add_argument("--scratch", default="/dev/shm" if os.path.isdir("/dev/shm") else None)
    args = parser.parse_args()
    bin_dir = os.path.join(args.build, "bin")

    # The source and one download at a time, with 256 MiB to spare.
    room = shutil.disk_usage(args.scratch or tempfile.gettempdir()).free - (256 << 20)
    size = args.size
    if 2 * size > room:
        size = max(1 << 20, (room // 2) >> 20 << 20)
        print("note: %s has room for %d bytes, not %d: measuring %d bytes" %
              (args.scratch, room, args.size, size))

    scratch = tempfile.mkdtemp(prefix="oss-bench-", dir=args.scratch)
    try:
        source = os.path.join(scratch, "source.bin")
        with open(source, "wb") as f:
            block = os.urandom(1 << 20)
            for _ in range(size >> 20):
                f.write(block)
            f.write(block[: size & ((1 << 20) - 1)])

        server = subprocess.Popen([os.path.join(bin_dir, "oss_bench_server"), str(size)],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        port = int(server.stdout.readline())
        endpoint = "127.0.0.1:%d" % port
        url = "http://%s/bench/big.bin" % endpoint
        curl = ["curl", "-sS", "--noproxy", "*", "--http1.1", "-H", "Expect:", "-w", "%{time_total}"]
        ours = os.path.join(scratch, "ours.bin")

        def bench(mode):
            out, _, peak, cpu = run_child([os.path.join(bin_dir, "oss_transfer_bench"), mode, endpoint, source,
                                           "big.bin", ours])
            result = json.loads(out)
            return result["seconds"], peak, result["events"], cpu

        seconds = {m: [] for m in ("put", "parts", "get", "resume", "curl put", "curl get")}
        rss = {m: 0 for m in ("put", "parts", "get", "resume")}
        cpu = {m: [] for m in ("put", "parts", "get", "resume")}
        events = {}
        for _ in range(args.rounds):
            for mode in ("put", "parts", "get"):
                took, peak, events[mode], used = bench(mode)
                seconds[mode].append(took)
                cpu[mode].append(used)
                rss[mode] = max(rss[mode], peak)
            # What a download killed half-way leaves.
            os.rename(ours, ours + ".temp")
            os.truncate(ours + ".temp", size // 2)
            with open(ours + ".temp.etag", "w") as f:
                f.write('"BENCH"')
            took, peak, events["resume"], used = bench("resume")
            seconds["resume"].append(took)
            cpu["resume"].append(used)
            rss["resume"] = max(rss["resume"], peak)
            os.remove(ours)
            if not args.no_curl:
                out, _, _, _ = run_child(curl + ["-T", source, "-o", "/dev/null", url])
                seconds["curl put"].append(float(out))
                out, _, _, _ = run_child(curl + ["-o", ours, url])
                seconds["curl get"].append(float(out))
                os.remove(ours)
        server.stdin.close()
        server.wait()

        mib = size / (1 << 20)
        rate = {m: mib / statistics.median(s) for m, s in seconds.items() if s}
        print("size %d bytes (%.0f MiB), %d rounds, median throughput in MiB/s; peak RSS and CPU time (user +"
              " system, median) of each mode's process; load average %.1f at the end"
              % (size, mib, args.rounds, os.getloadavg()[0]))
        for mode in ("put", "parts", "get", "resume"):
            print("%-7s %8.1f MiB/s   peak RSS %6.1f MiB   CPU %5.1f s   %d events" % (
                mode, rate[mode], rss[mode] / 1024, statistics.median(cpu[mode]), events[mode]))
        print("parts / put      %.2f" % (rate["parts"] / rate["put"]))
        print("resume: the second half over the network, the first half's checksum read from disk")
        if not args.no_curl:
            print("curl    put %8.1f MiB/s   get %8.1f MiB/s" % (rate["curl put"], rate["curl get"]))
            print("put / curl put   %.2f    get / curl get   %.2f" % (rate["put"] / rate["curl put"],
                                                                    rate["get"] / rate["curl get"]))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
