#!/usr/bin/env bash
# Runs a GUI test program on a private X server, with its own temporary, cache, data and config
# folders, all removed afterwards. Usage: run-gui-test.sh PROGRAM [ARGS...]
set -euo pipefail

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillow-gui-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/tmp" "$scratch/cache" "$scratch/data" "$scratch/config" "$scratch/runtime"
chmod 700 "$scratch/runtime"

export TMPDIR="$scratch/tmp"
export XDG_CACHE_HOME="$scratch/cache"
export XDG_DATA_HOME="$scratch/data"
export XDG_CONFIG_HOME="$scratch/config"
export XDG_RUNTIME_DIR="$scratch/runtime"

status=0
xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" "$@" || status=$?
exit "$status"
