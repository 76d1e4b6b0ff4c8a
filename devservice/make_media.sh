#!/usr/bin/env bash
# Generates the demo media of the local course service into the folder given.
set -euo pipefail
OUT="${1:?usage: make_media.sh OUT_DIR}"
mkdir -p "$OUT"
