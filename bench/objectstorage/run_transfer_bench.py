#!/usr/bin/python3
"""Upload and download of one large file to a loopback object server,
through the host's object storage channel and, side by side in the same run,
with curl's command line doing the same PUT and GET.

  bench/objectstorage/run_transfer_bench.py [--build build] [--size 1073741824] [--rounds 3] [--scratch DIR]

Prints the throughput of each, our share of curl's, and our peak resident
memory. Build first: ninja -C build oss_bench_server oss_transfer_bench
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
    """Runs a command; returns (stdout, seconds, peak RSS in KiB)."""
    start = time.monotonic()
    child = subprocess.Popen(args, stdout=subprocess.PIPE)
    out = child.stdout.read()
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    seconds = time.monotonic() - start
    if child.returncode != 0:
        sys.exit("%s failed with status %d" % (args[0], child.returncode))
    return out.decode(), seconds, usage.ru_maxrss


def main():
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(top, "build"))
    parser.add_argument("--size", type=int, default=1 << 30)
    parser.add_argument("--rounds", type=int, default=3)
    # Memory-backed by default, so that the disk does not set the pace.
    parser.add_argument("--scratch", default="/dev/shm" if os.path.isdir("/dev/shm") else None)
    args = parser.parse_args()
    bin_dir = os.path.join(args.build, "bin")

    scratch = tempfile.mkdtemp(prefix="oss-bench-", dir=args.scratch)
    try:
        source = os.path.join(scratch, "source.bin")
        with open(source, "wb") as f:
            block = os.urandom(1 << 20)
            for _ in range(args.size >> 20):
                f.write(block)
            f.write(block[: args.size & ((1 << 20) - 1)])

        server = subprocess.Popen([os.path.join(bin_dir, "oss_bench_server"), str(args.size)],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        port = int(server.stdout.readline())
        endpoint = "127.0.0.1:%d" % port
        url = "http://%s/bench/big.bin" % endpoint
        curl = ["curl", "-sS", "--noproxy", "*", "--http1.1", "-H", "Expect:", "-w", "%{time_total}"]

        ours_up, ours_down, curl_up, curl_down, rss, events = [], [], [], [], [], 0
        for _ in range(args.rounds):
            out, _, peak = run_child([os.path.join(bin_dir, "oss_transfer_bench"), endpoint, source, "big.bin",
                                      os.path.join(scratch, "ours.bin")])
            result = json.loads(out)
            ours_up.append(result["upload_seconds"])
            ours_down.append(result["download_seconds"])
            events = result["events"]
            rss.append(peak)
            out, _, _ = run_child(curl + ["-T", source, "-o", "/dev/null", url])
            curl_up.append(float(out))
            out, _, _ = run_child(curl + ["-o", os.path.join(scratch, "curl.bin"), url])
            curl_down.append(float(out))
            os.remove(os.path.join(scratch, "ours.bin"))
            os.remove(os.path.join(scratch, "curl.bin"))
        server.stdin.close()
        server.wait()

        mib = args.size / (1 << 20)
        print("size %d bytes, %d rounds, median of each (MiB/s)" % (args.size, args.rounds))
        for name, ours, theirs in (("upload", ours_up, curl_up), ("download", ours_down, curl_down)):
            o = mib / statistics.median(ours)
            t = mib / statistics.median(theirs)
            print("%-8s  host %8.1f   curl %8.1f   host/curl %.2f" % (name, o, t, o / t))
        print("host peak RSS %.1f MiB (max over rounds); %d events sent per round" % (max(rss) / 1024, events))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
