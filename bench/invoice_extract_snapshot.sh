#!/bin/sh
# Writes what quillet-inspect extracts from every sample file (OFD and PDF, invoices or not) into one file
# per sample, so two builds can be compared: run it with each build's quillet-inspect, then diff -r.
#   bench/invoice_extract_snapshot.sh build/tools/quillet-inspect OUT_FOLDER [SAMPLES]
set -eu
inspect=$1
out=$2
samples=${3:-${QUILLET_SAMPLES:-$(dirname "$0")/../../shared/samples}}
mkdir -p "$out"
for file in "$samples"/ofd/*.ofd "$samples"/pdf/*.pdf; do
  [ -f "$file" ] || continue
  name=$(basename "$file")
  password=""
  case "$name" in *_pw_*) password=${name##*_pw_}; password=${password%.*} ;; esac
  if [ -n "$password" ]; then
    "$inspect" --invoice "$file" --password "$password" >"$out/$name.json" 2>&1 || true
  else
    "$inspect" --invoice "$file" >"$out/$name.json" 2>&1 || true
  fi
done
