#!/usr/bin/env bash
# Start-up with a stored user and a service that accepts the connection and never answers: the time from
# main() until the first page is painted. The session's renewal runs on a worker, so the page must not
# wait for it. Runs inside one Xvfb server.
# Usage: bench/startup_silent_service.sh [QUILLET] [FILE] [RUNS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
quillet="${1:-$here/../build/src/app/quillet}"
file="${2:-${QUILLET_SAMPLES:-$here/../../shared/samples}/ofd/vat_ordinary_jiangsu_2020.ofd}"
runs="${3:-5}"
[ -x "$quillet" ] || { echo "quillet not built: $quillet" >&2; exit 2; }
[ -f "$file" ] || { echo "no such file: $file" >&2; exit 2; }
command -v sqlite3 >/dev/null || { echo "sqlite3 not found" >&2; exit 2; }

if [ -z "${QUILLET_BENCH_IN_X:-}" ]; then
  QUILLET_BENCH_IN_X=1 exec xvfb-run -a -s "-screen 0 1366x768x24" "$0" "$quillet" "$file" "$runs"
fi

out="$(mktemp -d)"
# A service that listens and never accepts: the renewal's request waits for its 20 s time-out.
python3 -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(8)
print(s.getsockname()[1], flush=True)
time.sleep(3600)' >"$out/port" &
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$out"' EXIT
for _ in $(seq 100); do [ -s "$out/port" ] && break; sleep 0.05; done
export QUILLET_SERVICE_URL="http://127.0.0.1:$(cat "$out/port")"
export QUILLET_TRACE_STARTUP=1

for i in $(seq "$runs"); do
  export QUILLET_DATA_DIR="$out/data.$i" QUILLET_CONFIG_DIR="$out/config.$i"
  mkdir -p "$QUILLET_DATA_DIR" "$QUILLET_CONFIG_DIR"
  # A user kept by an earlier run (tokens that do not decrypt are taken as they stand).
  sqlite3 "$QUILLET_DATA_DIR/pim.db" "CREATE TABLE USERINFO (username TEXT, token TEXT, resh_token TEXT,
    createdate TEXT); INSERT INTO USERINFO VALUES ('13800138000', 'access', 'refresh', '2021-07-05 09:03:07');"
  "$quillet" "$file" 2>"$out/err.$i" >/dev/null &
  app=$!
  ms=""
  for _ in $(seq 1000); do
    ms="$(sed -n 's/^quillet: first page painted at [0-9]* ns, \([0-9.]*\) ms after main.*/\1/p' "$out/err.$i")"
    [ -n "$ms" ] && break
    sleep 0.01
  done
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  echo "run $i: first page ${ms:-never} ms after main"
done
