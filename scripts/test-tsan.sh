#!/usr/bin/env bash
# Builds the plug-in and its VST3 test host with ThreadSanitizer in build-tsan and runs the
# concurrency test (audio thread against parameter and state changes on the message thread).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-tsan"
jobs="${QUILLOW_JOBS:-8}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  CMAKE_BUILD_PARALLEL_LEVEL="$jobs" cmake -S "$root" -B "$build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLOW_SANITIZE=thread
fi

# Only the module under test, the host that loads it and the in-process processor tests.
cmake --build "$build" --target quillow_plugin_host_tests quillow_plugin_unit_tests -j "$jobs"

# ASLR layouts that ThreadSanitizer cannot map make it abort at start; run without them.
runner=()
if command -v setarch >/dev/null 2>&1 && setarch "$(uname -m)" -R true 2>/dev/null; then
  runner=(setarch "$(uname -m)" -R)
fi

cd "$build"
"${runner[@]}" ctest -L tsan --output-on-failure --no-tests=error
