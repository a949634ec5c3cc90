#!/usr/bin/env bash
# Start-up of the viewer: the time from starting `quillet FILE.ofd` until its first page is painted, and
# the peak memory of the process with that page open. Runs inside one Xvfb server.
# Usage: bench/startup_first_paint.sh [QUILLET] [FILE.ofd] [RUNS]
# Prints each run and the medians; the goals are under 500 ms and under 150 MB. On a loaded machine the
# wall times mostly measure the scheduler: the CPU time of a run (user + system) is printed beside them.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
quillet="${1:-$here/../build/src/app/quillet}"
file="${2:-$here/../../shared/samples/ofd/vat_ordinary_jiangsu_2020.ofd}"
runs="${3:-10}"
[ -x "$quillet" ] || { echo "quillet not built: $quillet" >&2; exit 2; }
[ -f "$file" ] || { echo "no such file: $file" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found (package time)" >&2; exit 2; }

if [ -z "${QUILLET_BENCH_IN_X:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "xvfb-run not found (package xvfb)" >&2; exit 2; }
  QUILLET_BENCH_IN_X=1 exec xvfb-run -a -s "-screen 0 1366x768x24" "$0" "$quillet" "$file" "$runs"
fi

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
# Every run starts with an empty library and settings, and no service to wait for.
export QUILLET_SERVICE_URL="http://127.0.0.1:9"
export QUILLET_TRACE_STARTUP=1

# One run: prints "<ms to first paint> <max RSS in kB> <ms from main() to first paint> <CPU ms of the run>".
run_once() {
  local i="$1" start painted timer child
  export QUILLET_DATA_DIR="$out/data.$i" QUILLET_CONFIG_DIR="$out/config.$i"
  start="$(date +%s%N)"
  /usr/bin/time -v -o "$out/time.$i" "$quillet" "$file" 2>"$out/err.$i" >/dev/null &
  timer=$!
  painted=""
  for _ in $(seq 2000); do
    painted="$(sed -n 's/^quillet: first page painted at \([0-9]*\) ns.*/\1/p' "$out/err.$i")"
    [ -n "$painted" ] && break
    kill -0 "$timer" 2>/dev/null || break
    sleep 0.01
  done
  # The page stays open a moment, then the viewer (the child of time) is stopped.
  sleep 0.5
  child="$(pgrep -P "$timer" || true)"
  [ -n "$child" ] && kill "$child" 2>/dev/null
  wait "$timer" 2>/dev/null || true
  [ -n "$painted" ] || { echo "run $i: no first paint reported" >&2; cat "$out/err.$i" >&2; exit 1; }
  local rss inmain cpu
  rss="$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$out/time.$i")"
  inmain="$(sed -n 's/^quillet: first page painted at [0-9]* ns, \([0-9.]*\) ms after main.*/\1/p' "$out/err.$i")"
  cpu="$(awk -F': ' '/User time|System time/ { t += $2 } END { printf "%.0f", t * 1000 }' "$out/time.$i")"
  awk -v p="$painted" -v s="$start" -v r="$rss" -v m="$inmain" -v c="$cpu" \
    'BEGIN { printf "%.1f %d %.1f %d\n", (p - s) / 1e6, r, m, c }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f", m }'; }

run_once warmup >/dev/null  # fills the page cache and the font cache
: >"$out/results"
for ((i = 1; i <= runs; i++)); do
  line="$(run_once "$i")"
  awk -v i="$i" '{ printf "run %s: first page painted after %s ms (%s ms after main), peak RSS %.1f MB, CPU %s ms\n", i, $1, $3, $2 / 1024, $4 }' <<<"$line"
  echo "$line" >>"$out/results"
done
paint="$(cut -d' ' -f1 "$out/results" | median)"
rss="$(cut -d' ' -f2 "$out/results" | median)"
max_rss="$(cut -d' ' -f2 "$out/results" | sort -n | tail -1)"
echo "file: $file"
printf 'median time to first page: %s ms (goal < 500 ms); from main(): %s ms; CPU of a whole run: %s ms\n' "$paint" \
  "$(cut -d' ' -f3 "$out/results" | median)" "$(cut -d' ' -f4 "$out/results" | median)"
printf 'median peak RSS: %.1f MB, highest %.1f MB (goal < 150 MB)\n' "$(awk -v r="$rss" 'BEGIN { print r / 1024 }')" \
  "$(awk -v r="$max_rss" 'BEGIN { print r / 1024 }')"
