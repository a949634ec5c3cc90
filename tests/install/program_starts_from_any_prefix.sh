#!/usr/bin/env bash
# Installs the viewer into a temporary prefix, starts the installed program offscreen until its main
# window is shown, then moves the whole prefix elsewhere and starts it again: the program finds its skin
# from its own path, not from the prefix it was configured for.
# Usage: program_starts_from_any_prefix.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/quillet-install.XXXXXX")"
trap 'rm -rf "$work"' EXIT

DESTDIR="" cmake --install "$build" --component viewer --prefix "$work/first" >/dev/null

start() {
  local prefix="$1" status=0
  QT_QPA_PLATFORM=offscreen QUILLET_EXIT_WHEN_SHOWN=1 QUILLET_SERVICE_URL="http://127.0.0.1:9" \
    QUILLET_DATA_DIR="$work/data" QUILLET_CONFIG_DIR="$work/config" \
    timeout 120 "$prefix/bin/quillet" >"$work/out" 2>"$work/err" || status=$?
  if [ "$status" -ne 0 ] || ! grep -q "^quillet: main window shown$" "$work/err"; then
    echo "quillet installed in $prefix did not start (exit $status):" >&2
    cat "$work/err" >&2
    exit 1
  fi
}

[ -f "$work/first/share/quillet/skin.rcc" ] || { echo "skin.rcc not installed in share/quillet" >&2; exit 1; }
start "$work/first"
mv "$work/first" "$work/moved"
start "$work/moved"
echo "installed program starts from $work/first and from $work/moved"
