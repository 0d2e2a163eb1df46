#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the plug-in (Release) and installs
# Quillowmarsten.vst3 into ~/.vst3, where Linux VST3 hosts look for it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${QUILLOW_JOBS:-8}

bash "$root/scripts/deps.sh"

export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" --target Quillowmarsten_VST3 -j "$jobs"

bundle="$root/build/plugin/Quillowmarsten_artefacts/Release/VST3/Quillowmarsten.vst3"
# The editor's browser helper runs from the bundle, next to the module.
helper=("$bundle"/Contents/*-linux/Quillowmarsten_browser_helper)
if [ ! -x "${helper[0]}" ]; then
  echo "setup: the bundle has no browser helper next to its module" >&2
  exit 1
fi
dest="${HOME}/.vst3"
mkdir -p "$dest"
rm -rf "$dest/Quillowmarsten.vst3"
cp -a "$bundle" "$dest/"
echo "setup: installed $dest/Quillowmarsten.vst3"
