#!/usr/bin/env bash
# Start-up of the viewer: the time from starting `quillet FILE` (OFD or PDF) until its first page is painted,
# and the peak memory of the process with that page open, against MuPDF's own viewer (`mupdf PDF`, package
# mupdf) started the same way in the same Xvfb server, run for run, so that both see the same load.
# Usage: bench/startup_first_paint.sh [QUILLET] [FILE] [RUNS] [PDF for mupdf; FILE itself when a PDF]
# Prints each run and the medians; the goals are at most 2.0 times MuPDF's time and at most 64 MB. On a
# loaded machine the wall times mostly measure the scheduler: the CPU time of a run (user + system) is
# printed beside them. MuPDF draws its page before it maps its window, so its window becoming viewable
# (xwininfo, polled) is its first paint.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
quillet="${1:-$here/../build/src/app/quillet}"
file="${2:-$here/../../shared/samples/ofd/vat_ordinary_jiangsu_2020.ofd}"
runs="${3:-10}"
case "$file" in
  *.pdf | *.PDF) yardstick="${4:-$file}" ;;
  *) yardstick="${4:-$here/../../shared/samples/pdf/jd_tianjin_2019a.pdf}" ;;
esac
[ -x "$quillet" ] || { echo "quillet not built: $quillet" >&2; exit 2; }
[ -f "$file" ] || { echo "no such file: $file" >&2; exit 2; }
[ -f "$yardstick" ] || { echo "no such file: $yardstick" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found (package time)" >&2; exit 2; }
command -v mupdf >/dev/null || { echo "mupdf not found (package mupdf)" >&2; exit 2; }
command -v xwininfo >/dev/null || { echo "xwininfo not found (package x11-utils)" >&2; exit 2; }

if [ -z "${QUILLET_BENCH_IN_X:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "xvfb-run not found (package xvfb)" >&2; exit 2; }
  QUILLET_BENCH_IN_X=1 exec xvfb-run -a -s "-screen 0 1366x768x24" "$0" "$quillet" "$file" "$runs" "$yardstick"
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

# One run of MuPDF's viewer: prints "<ms until its window is viewable> <max RSS in kB> <CPU ms of the run>".
mupdf_once() {
  local i="$1" start shown="" timer child id
  start="$(date +%s%N)"
  /usr/bin/time -v -o "$out/mutime.$i" mupdf "$yardstick" 2>/dev/null >/dev/null &
  timer=$!
  for _ in $(seq 4000); do
    id="$(xwininfo -root -tree 2>/dev/null | awk '/\("mupdf" "MuPDF"\)/ && !id { id = $1 } END { print id }' || true)"
    if [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q 'IsViewable'; then
      shown="$(date +%s%N)"
      break
    fi
    kill -0 "$timer" 2>/dev/null || break
    sleep 0.005
  done
  sleep 0.5
  child="$(pgrep -P "$timer" || true)"
  [ -n "$child" ] && kill "$child" 2>/dev/null
  wait "$timer" 2>/dev/null || true
  [ -n "$shown" ] || { echo "mupdf run $i: no window" >&2; exit 1; }
  local cpu
  cpu="$(awk -F': ' '/User time|System time/ { t += $2 } END { printf "%.0f", t * 1000 }' "$out/mutime.$i")"
  awk -v p="$shown" -v s="$start" -v r="$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$out/mutime.$i")" \
    -v c="$cpu" 'BEGIN { printf "%.1f %d %d\n", (p - s) / 1e6, r, c }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f", m }'; }

run_once warmup >/dev/null  # fills the page cache and the font cache
mupdf_once warmup >/dev/null
: >"$out/results"
: >"$out/muresults"
for ((i = 1; i <= runs; i++)); do
  line="$(run_once "$i")"
  mu="$(mupdf_once "$i")"
  awk -v i="$i" -v mu="$mu" '{ split(mu, m, " "); printf "run %s: first page painted after %s ms (%s ms after main), peak RSS %.1f MB, CPU %s ms; mupdf %s ms, %.1f MB, CPU %s ms\n", i, $1, $3, $2 / 1024, $4, m[1], m[2] / 1024, m[3] }' <<<"$line"
  echo "$line" >>"$out/results"
  echo "$mu" >>"$out/muresults"
done
paint="$(cut -d' ' -f1 "$out/results" | median)"
rss="$(cut -d' ' -f2 "$out/results" | median)"
max_rss="$(cut -d' ' -f2 "$out/results" | sort -n | tail -1)"
mupaint="$(cut -d' ' -f1 "$out/muresults" | median)"
murss="$(cut -d' ' -f2 "$out/muresults" | median)"
echo "file: $file; mupdf's: $yardstick; load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf 'median time to first page: %s ms; from main(): %s ms; CPU of a whole run: %s ms\n' "$paint" \
  "$(cut -d' ' -f3 "$out/results" | median)" "$(cut -d' ' -f4 "$out/results" | median)"
printf 'mupdf: median %s ms to its window; quillet takes %.2f times as long (goal at most 2.0); CPU %s ms, %.2f times\n' \
  "$mupaint" "$(awk -v q="$paint" -v m="$mupaint" 'BEGIN { print q / m }')" "$(cut -d' ' -f3 "$out/muresults" | median)" \
  "$(awk -v q="$(cut -d' ' -f4 "$out/results" | median)" -v m="$(cut -d' ' -f3 "$out/muresults" | median)" 'BEGIN { print q / m }')"
printf 'median peak RSS: %.1f MB, highest %.1f MB (goal at most 64 MB); mupdf %.1f MB\n' \
  "$(awk -v r="$rss" 'BEGIN { print r / 1024 }')" "$(awk -v r="$max_rss" 'BEGIN { print r / 1024 }')" \
  "$(awk -v r="$murss" 'BEGIN { print r / 1024 }')"
