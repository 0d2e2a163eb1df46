#!/usr/bin/env bash
# Sets up and builds whatever is missing, then runs the whole test suite: the source format
# check, the Release build's tests (engine, plug-in in a VST3 host, editor in WebKitGTK, page in
# Chromium), the plug-in rendered in Ardour, its editor's life cycle in Ardour's GUI, the engine
# under AddressSanitizer and UndefinedBehaviorSanitizer, and the host data-race test under
# ThreadSanitizer. Ends non-zero on any failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${QUILLOW_JOBS:-8}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs

bash "$root/scripts/deps.sh" || exit 1

status=0
step() { echo "== $*"; }

step "Source format"
bash "$root/scripts/check-format.sh" || status=1

step "Release build and tests"
if cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null &&
   cmake --build "$root/build" -j "$jobs"; then
  ctest --test-dir "$root/build" --output-on-failure -j 4 || status=1
else
  status=1
fi

step "The plug-in in a DAW: Ardour renders it with a host that rounds its position"
bash "$root/tests/daw/ardour-grid-check.sh" "$root/build/plugin/Quillowmarsten_artefacts/Release/VST3/Quillowmarsten.vst3"
case $? in
  0) ;;
  77) echo "test: the DAW check was skipped (see above)" ;;
  *) status=1 ;;
esac

step "The plug-in's editor in a DAW: Ardour's GUI loads sessions with it and quits with it open"
bash "$root/tests/daw/ardour-editor-lifecycle.sh" "$root/build/plugin/Quillowmarsten_artefacts/Release/VST3/Quillowmarsten.vst3"
case $? in
  0) ;;
  77) echo "test: the editor life-cycle check in Ardour was skipped (see above)" ;;
  *) status=1 ;;
esac

step "Engine under AddressSanitizer and UndefinedBehaviorSanitizer"
if cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DQUILLOW_WITH_JUCE=OFF -DQUILLOW_SANITIZE=address,undefined >/dev/null &&
   cmake --build "$root/build-asan" -j "$jobs"; then
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" || status=1
else
  status=1
fi

if [ -f "$root/scripts/test-tsan.sh" ]; then
  step "Host data-race test under ThreadSanitizer"
  bash "$root/scripts/test-tsan.sh" || status=1
fi

if [ "$status" -eq 0 ]; then echo "test: all suites passed"; else echo "test: FAILED"; fi
exit "$status"
