#!/usr/bin/env bash
# Packs and unpacks ~200 MiB of mixed files with the channel's archive code
# (ziparchive_tool) and with Info-ZIP (zip -5 -P / unzip -P: same cipher,
# same level) side by side, then unpacks one 1 GiB entry with each and
# reports peak resident memory. Run by hand, never by CTest.
#
#   bench/ziparchive/bench.sh [BUILD_DIR]
#
# Data lives in $BENCH_DIR (default /tmp/ziparchive-bench), never in the
# repository; RUNS (default 3) rounds alternate the two tools, and the best
# round of each counts. Needs: zip, unzip, /usr/bin/time, python3.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build}
tool=$build/bin/ziparchive_tool
dir=${BENCH_DIR:-/tmp/ziparchive-bench}
runs=${RUNS:-3}
password=bench-password

[ -x "$tool" ] || { echo "build ziparchive_tool first: ninja -C $build ziparchive_tool" >&2; exit 1; }
mkdir -p "$dir"
[ -d "$dir/mixed" ] || /usr/bin/python3 "$top/bench/ziparchive/make_data.py" mixed "$dir/mixed"
[ -f "$dir/large/big.txt" ] || { mkdir -p "$dir/large"; /usr/bin/python3 "$top/bench/ziparchive/make_data.py" large "$dir/large/big.txt" 1024; }

results=$dir/results.txt
: > "$results"
# measure NAME COMMAND...: one timed run, appended to the results file as
# "NAME wall user sys maxrss_kib".
measure() {
  local name=$1; shift
  /usr/bin/time -o "$dir/time.out" -f "%e %U %S %M" "$@" > /dev/null
  echo "$name $(cat "$dir/time.out")" >> "$results"
}

cat "$dir"/mixed/* > /dev/null  # warm the page cache
bytes=$(du -sb "$dir/mixed" | cut -f1)
echo "input: $(ls "$dir/mixed" | wc -l) files, $bytes bytes; nproc $(nproc); load $(cut -d' ' -f1-3 /proc/loadavg)"

for round in $(seq "$runs"); do
  rm -f "$dir/infozip.zip" "$dir/ours.zip"
  measure zip.infozip bash -c "cd '$dir/mixed' && zip -q -5 -P '$password' '$dir/infozip.zip' *"
  measure zip.ours "$tool" zip "$dir/mixed" "$dir/ours.zip" "$password"
  # Both unpack the same archive (Info-ZIP's).
  rm -rf "$dir/out.infozip" "$dir/out.ours"
  measure unzip.infozip unzip -q -P "$password" "$dir/infozip.zip" -d "$dir/out.infozip"
  measure unzip.ours "$tool" unzip "$dir/infozip.zip" "$dir/out.ours" "$password"
done
diff -r "$dir/mixed" "$dir/out.ours" > /dev/null && diff -r "$dir/mixed" "$dir/out.infozip" > /dev/null
unzip -tqq -P "$password" "$dir/ours.zip"
echo "archives: infozip $(stat -c %s "$dir/infozip.zip") bytes, ours $(stat -c %s "$dir/ours.zip") bytes"

# One 1 GiB entry: made once, then unpacked by each.
[ -f "$dir/large.zip" ] || "$tool" zip "$dir/large/big.txt" "$dir/large.zip" "$password"
rm -rf "$dir/out.large"
measure unzip1g.ours "$tool" unzip "$dir/large.zip" "$dir/out.large" "$password"
rm -rf "$dir/out.large"
measure unzip1g.infozip unzip -q -P "$password" "$dir/large.zip" -d "$dir/out.large"
cmp "$dir/large/big.txt" "$dir/out.large/big.txt"
rm -rf "$dir/out.large" "$dir/out.infozip" "$dir/out.ours"

/usr/bin/python3 - "$results" <<'PY'
import sys, collections
rows = collections.defaultdict(list)
for line in open(sys.argv[1]):
    name, wall, user, sys_, rss = line.split()
    rows[name].append((float(wall), float(user) + float(sys_), int(rss)))
print("%-16s %8s %8s %12s   (best of %s)" % ("run", "wall s", "cpu s", "peak RSS KiB", "/".join(str(len(v)) for v in rows.values())))
best = {}
for name, vals in rows.items():
    best[name] = (min(v[0] for v in vals), min(v[1] for v in vals), max(v[2] for v in vals))
    print("%-16s %8.2f %8.2f %12d" % ((name,) + best[name]))
for op in ("zip", "unzip", "unzip1g"):
    o, i = best.get(op + ".ours"), best.get(op + ".infozip")
    if o and i:
        print("%-16s wall %.2f x, cpu %.2f x  (ours / Info-ZIP)" % (op, o[0] / i[0], o[1] / i[1]))
PY
