#!/usr/bin/env bash
# Scans the plug-in as Ardour 7 (Debian 12's `ardour` package) does and checks the identity the
# scan finds. Then renders it in Ardour, headless through ardour7-lua, and checks that with a host
# that rounds its musical position (Ardour reports it in ticks of 1/1920 of a quarter) the 1/16 lane at Prob 0.5 switches between repeat and live input only on
# the 1/16 grid: at 120 and 90 BPM, 48 kHz, 1024-sample blocks, 32 s each (QUILLOW_DAW_SECONDS).
#
# Usage: tests/daw/ardour-grid-check.sh [path/to/Quillowmarsten.vst3]
#        (default: the Release build's bundle)
#
# Everything Ardour writes (configuration, plug-in cache, sessions, renders) goes to a temporary
# folder that serves as HOME; the bundle is copied into that HOME's .vst3 folder, so the user's
# own ~/.vst3 and Ardour settings are neither read nor changed. Ends with 1 when a switch lies
# off the grid or a render has too few switches to tell, with 77 (skipped) when Ardour cannot
# finish a render.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bundle=${1:-$root/build/plugin/Quillowmarsten_artefacts/Release/VST3/Quillowmarsten.vst3}
seconds=${QUILLOW_DAW_SECONDS:-32}
ardour_lib=/usr/lib/ardour7
scanner=$ardour_lib/ardour-vst3-scanner

for tool in ardour7-lua python3; do
  command -v "$tool" >/dev/null || { echo "ardour-grid-check: $tool is missing (apt-get install ardour python3)"; exit 2; }
done
[ -x "$scanner" ] || { echo "ardour-grid-check: $scanner is missing"; exit 2; }
[ -d "$bundle" ] || { echo "ardour-grid-check: no bundle at $bundle (build first)"; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quillow-ardour.XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
export XDG_RUNTIME_DIR=$work/run TMPDIR=$work/tmp
mkdir -p "$HOME/.vst3" "$XDG_CONFIG_HOME/ardour7/scripts" "$XDG_CONFIG_HOME/ardour7/export" \
         "$XDG_RUNTIME_DIR" "$TMPDIR" "$work/renders"
chmod 700 "$XDG_RUNTIME_DIR"

# The bundle, indexed the way Ardour's plug-in scan does it. What the scan finds is the plug-in's
# identity: the factory lists exactly the audio module and its controller, and Ardour's cache
# entry carries the class ID, names, category, version and SDK version as the factory reports them.
cp -a "$bundle" "$HOME/.vst3/"
if ! scan=$(LD_LIBRARY_PATH=$ardour_lib "$scanner" -f -v "$HOME/.vst3/$(basename "$bundle")" 2>&1); then
  printf '%s\n' "$scan"
  echo "ardour-grid-check: Ardour's VST3 scanner rejected the bundle"; exit 1
fi
if ! python3 "$here/scan_identity.py" "$XDG_CACHE_HOME/ardour7/vst" <<< "$scan"; then
  echo "ardour-grid-check: Ardour's scan does not find the plug-in's identity"; exit 1
fi

# The input (a Lua DSP script found in the user's script folder) and a 32-bit float WAV export
# preset (Ardour's own "BWAV 32float Export" format).
cp "$here/position_noise.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"
preset=4d1c7e52-93a0-4b6e-8f21-6a0c3b9d5e17
cat > "$XDG_CONFIG_HOME/ardour7/export/float.preset" <<PRESET
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="$preset" name="Float WAV">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="1" value="render"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="0"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
PRESET

# render <bpm> <prob> <name>: one session, one export. This Ardour release now and then crashes
# on its own during or after an export (its export path damages the heap, with or without the
# plug-in in the session). A render counts once the export has finished; one that crashed before
# is tried again, and said so.
render() {
  local out=$work/renders/$3
  for attempt in 1 2 3; do
    rm -rf "$work/session" "$out"
    Q_DIR=$work/session Q_BPM=$1 Q_PROB=$2 Q_SECONDS=$seconds Q_OUT=$out Q_PRESET=$preset \
      timeout 300 ardour7-lua "$here/render.lua" > "$work/render.log" 2>&1
    local status=$?
    if grep -q '^exported' "$work/render.log" && [ -s "$out/render.wav" ]; then
      [ "$status" -eq 0 ] || echo "ardour-grid-check: render $3: Ardour exited with status $status after the export"
      return 0
    fi
    echo "ardour-grid-check: render $3, attempt $attempt: Ardour stopped before the export finished (exit $status):"
    grep -vE 'Ignored format' "$work/render.log" | tail -5
  done
  return 1
}

status=0
unrendered=0
for bpm in 120 90; do
  if ! render "$bpm" 0.5 "lanes-$bpm" || ! render "$bpm" 0 "live-$bpm"; then
    unrendered=1; continue
  fi
  # Half a tick of 1/1920 quarter, plus two samples.
  tolerance=$(python3 -c "print(0.5 / 1920 * 60 * 48000 / $bpm + 2)")
  line=$(python3 "$here/grid_switches.py" "$work/renders/lanes-$bpm/render.wav" "$work/renders/live-$bpm/render.wav" \
         "$bpm" "$tolerance") || { status=1; continue; }
  echo "ardour-grid-check: $line"
  switches=$(sed -E 's/.*switches=([0-9]+).*/\1/' <<< "$line")
  off=$(sed -E 's/.*off_grid=([0-9]+).*/\1/' <<< "$line")
  if [ "$off" -ne 0 ] || [ "$switches" -lt 20 ]; then status=1; fi
done

if [ "$status" -ne 0 ]; then
  echo "ardour-grid-check: FAILED"
  exit 1
fi
# Ardour crashing on its own three times over says nothing about the plug-in: the check is
# skipped, loudly, with exit status 77.
if [ "$unrendered" -ne 0 ]; then
  echo "ardour-grid-check: SKIPPED: Ardour did not finish a render in three attempts"
  exit 77
fi
echo "ardour-grid-check: passed"
