#!/usr/bin/python3
"""The database channel's host part against direct SQLCipher, as ratios.

Runs database_bench's comparisons with their repetitions interleaved in a
random order, so that a machine whose speed drifts (a shared virtual
machine can run half again as slow for seconds at a time) slows both sides
of a comparison alike, and prints for each comparison the ratio of the best
repetitions (each side at its fastest) and of the medians, with the counts
per single insert, which the machine's speed does not move.

    bench/database/ratios.py [--bench build/bin/database_bench] [--repetitions 10]

Comparisons (CPU time of the whole process, every thread):
  batch    10,000 inserts in one "batch" call / a loop over one prepared statement
  query    a 10,000-row query's reply bytes / a direct loop reading the rows
  single   one "insert" call / one direct insert (prepare, bind, step, finalize)
  relay    the direct insert handed across three threads as a call is / the direct insert
  host     one "insert" call / the direct insert handed across three threads
"""
import argparse
import collections
import json
import pathlib
import statistics
import subprocess
import sys

top = pathlib.Path(__file__).resolve().parents[2]

COMPARISONS = [
    ("batch", "BM_BatchInsert_ChannelHostSide", "BM_BatchInsert_DirectPreparedOnce"),
    ("query", "BM_QueryReply_ChannelHostSide", "BM_Query_Direct"),
    ("single", "BM_SingleInserts_ChannelHostSide", "BM_SingleInserts_Direct"),
    ("relay", "BM_SingleInserts_DirectThroughThreeThreads", "BM_SingleInserts_Direct"),
    ("host", "BM_SingleInserts_ChannelHostSide", "BM_SingleInserts_DirectThroughThreeThreads"),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bench", default=str(top / "build" / "bin" / "database_bench"))
    parser.add_argument("--repetitions", type=int, default=10)
    parser.add_argument("--min-time", default=None, help="passed on as --benchmark_min_time")
    args = parser.parse_args()

    names = sorted({name for _, host, direct in COMPARISONS for name in (host, direct)})
    command = [args.bench, "--benchmark_filter=^(%s)/" % "|".join(names),
               "--benchmark_repetitions=%d" % args.repetitions,
               "--benchmark_enable_random_interleaving=true", "--benchmark_format=json"]
    if args.min_time is not None:
        command.append("--benchmark_min_time=%s" % args.min_time)
    run = subprocess.run(command, capture_output=True, text=True)
    if run.returncode != 0:
        sys.stderr.write(run.stderr)
        return run.returncode
    runs = collections.defaultdict(list)
    for entry in json.loads(run.stdout)["benchmarks"]:
        if entry.get("run_type") == "iteration":
            runs[entry["run_name"].split("/")[0]].append(entry)

    print("%-7s %6s %7s   %s" % ("", "best", "median", "CPU ms per round, host side / reference side (best, median)"))
    for label, host, direct in COMPARISONS:
        h = [e["cpu_time"] for e in runs[host]]
        d = [e["cpu_time"] for e in runs[direct]]
        if not h or not d:
            print("%-7s missing" % label)
            continue
        print("%-7s %6.2f %7.2f   %.2f / %.2f, %.2f / %.2f" % (
            label, min(h) / min(d), statistics.median(h) / statistics.median(d),
            min(h), min(d), statistics.median(h), statistics.median(d)))
    single = runs["BM_SingleInserts_ChannelHostSide"]
    if single:
        def per_call(key):
            return statistics.median(e[key] for e in single)
        print("per single insert: %.2f context switches (%.2f voluntary), %.2f allocations" % (
            per_call("switches/call"), per_call("voluntary/call"), per_call("allocs/call")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
