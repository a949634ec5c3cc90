#!/usr/bin/env bash
# Installs the service into a temporary prefix and checks the systemd unit it installs with
# `systemd-analyze verify`, which also checks that the program it starts is there. Skips (77) without
# systemd-analyze (package systemd).
# Usage: service_unit_verifies.sh BUILD_DIR
set -euo pipefail
build="$1"
if ! command -v systemd-analyze >/dev/null; then
  echo "systemd-analyze not found (package systemd): unit not verified" >&2
  exit 77
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/quillet-unit.XXXXXX")"
trap 'rm -rf "$work"' EXIT

DESTDIR="" cmake --install "$build" --component service --prefix "$work/prefix" >/dev/null
unit="$work/prefix/lib/systemd/system/quillet-service.service"
[ -f "$unit" ] || { echo "no unit installed at $unit" >&2; exit 1; }
grep -q "^ExecStart=$work/prefix/bin/quillet-service --config $work/prefix/etc/quillet/quillet-service.ini$" "$unit" || {
  echo "the unit does not start the installed program with the installed settings:" >&2
  grep ExecStart "$unit" >&2
  exit 1
}
[ -f "$work/prefix/etc/quillet/quillet-service.ini" ] || { echo "no settings installed" >&2; exit 1; }
# Any complaint, even one systemd only warns about, fails the check.
out="$(SYSTEMD_LOG_LEVEL=notice systemd-analyze verify --man=no "$unit" 2>&1)" || {
  echo "$out" >&2
  exit 1
}
if [ -n "$out" ]; then
  echo "$out" >&2
  exit 1
fi
# The installed settings are ones the service accepts: it starts with them on a free port.
"$work/prefix/bin/quillet-service" --config "$work/prefix/etc/quillet/quillet-service.ini" --port 0 \
  --database "$work/service.db" >"$work/address" 2>"$work/log" &
pid=$!
for _ in $(seq 200); do
  grep -q "^listening on " "$work/address" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
grep -q "^listening on http://127.0.0.1:" "$work/address" || {
  echo "quillet-service did not start with the installed settings:" >&2
  cat "$work/log" >&2
  exit 1
}
