#!/usr/bin/env bash
# Whole-process render of one PDF page at 96 dpi: quillet-render against `mutool draw -r 96`.
# Usage: bench/pdf_render_vs_mutool.sh [QUILLET_RENDER] [FILE.pdf] [RUNS]
# Prints the median wall time of each (runs interleaved) and their ratio; the goal is a ratio <= 1.15.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
render="${1:-$here/../build/tools/quillet-render}"
file="${2:-$here/../../shared/samples/pdf/jd_tianjin_2019a.pdf}"
runs="${3:-40}"
command -v mutool >/dev/null || { echo "mutool not found (mupdf-tools)" >&2; exit 2; }
[ -x "$render" ] || { echo "quillet-render not built: $render" >&2; exit 2; }
[ -f "$file" ] || { echo "no such file: $file" >&2; exit 2; }

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# Wall time is what a user waits for; CPU time (user + system) is also given because it stays meaningful on
# a loaded machine, where wall times of short processes mostly measure the scheduler.
TIMEFORMAT='%R %U %S'
timed() { { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ printf "%.0f %.0f\n", $1 * 1e6, ($2 + $3) * 1e6 }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f", m / 1e3 }'; }

# One untimed run of each warms the page cache and checks that both work.
"$render" "$file" -o "$out/q.png" --dpi 96 --page 1 2>/dev/null
mutool draw -q -r 96 -o "$out/m.png" "$file" 1 2>/dev/null

: >"$out/q.times"
: >"$out/m.times"
for ((i = 0; i < runs; i++)); do
  timed "$render" "$file" -o "$out/q.png" --dpi 96 --page 1 >>"$out/q.times"
  timed mutool draw -q -r 96 -o "$out/m.png" "$file" 1 >>"$out/m.times"
done

qw=$(cut -d' ' -f1 "$out/q.times" | median); qc=$(cut -d' ' -f2 "$out/q.times" | median)
mw=$(cut -d' ' -f1 "$out/m.times" | median); mc=$(cut -d' ' -f2 "$out/m.times" | median)
echo "file:           $file"
echo "runs:           $runs (medians; wall / cpu)"
echo "quillet-render: ${qw} ms / ${qc} ms"
echo "mutool draw:    ${mw} ms / ${mc} ms"
awk -v qw="$qw" -v mw="$mw" -v qc="$qc" -v mc="$mc" \
  'BEGIN { printf "ratio:          %.3f wall, %.3f cpu (goal <= 1.15)\n", qw / mw, qc / mc }'
