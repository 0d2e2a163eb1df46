#!/usr/bin/env bash
# The plug-in's editor through its life in Ardour 7's GUI (Debian 12's `ardour` package), on
# private Xvfb displays: only the GUI asks plug-ins for their editor views.
#
#  1. Session load (a printed figure, never judged): a session with 8 tracks, each with one
#     Quillowmarsten insert, and the same session without the plug-in, each loaded
#     QUILLOW_LIFECYCLE_LOADS times (3) with no plug-in editor open. While it shows a session,
#     Ardour asks each instance for its editor view and releases it at once; the difference of
#     the medians, divided by 8, is what that costs per instance.
#  2. Quit with the editor open (judged): QUILLOW_LIFECYCLE_QUITS times (20, two Ardours at a
#     time), Ardour starts on a session with one instance, the plug-in's own editor is opened
#     from the mixer strip (a double-click on the insert), and once the editor's browser helper
#     runs and its page has had a few seconds, Ctrl+Q goes to Ardour's main window. Each quit
#     must end with Ardour's exit status 0 (not a signal), leave no process of its run behind
#     (Ardour, the browser helper, WebKit's processes), and no line of Ardour's output (which
#     the helper shares) may hold "CRITICAL". The 8-instance loads of 1 are held to the same.
#
# When a host process loads WebKit's engine, the engine starts a thread that sleeps for about
# ten seconds and then wakes once; a host that unloads the engine under it (the plug-in's last
# instance going, as Ardour quits) dies with SIGSEGV when it wakes in the unmapped code. Ardour
# takes about 0.1 s from unloading the plug-in to its exit, so whether a quit shows that depends
# on when it comes. Ctrl+Q is therefore timed for Ardour to end at a different moment in each
# run, in 20 ms steps from 0.19 s before to 0.19 s after that wake (about 10.06 s after the
# session is loaded, here; how long Ardour takes to quit is taken from the runs before). Every run
# checks the rest all the same.
#
# A session counts as loaded when an action hook (session_loaded_hook.lua) sees Ardour set it
# and the GUI's 100 ms timer run again afterwards; the hook writes the time then.
#
# Usage: tests/daw/ardour-editor-lifecycle.sh [path/to/Quillowmarsten.vst3]
#        (default: the Release build's bundle)
#
# Everything Ardour writes goes to a temporary folder that serves as HOME (with its own XDG
# folders and TMPDIR); the bundle is copied into its .vst3 folder, so the user's ~/.vst3 and Ardour
# settings are neither read nor changed. Ardour is set up there to start straight into a session
# on its "None (Dummy)" backend, without its first-run or audio set-up dialogs. Every process a
# run starts carries a marker in its environment, by which the check finds what is left and
# ends it. Ends with 1 on a fault of the plug-in, with 77 (skipped) when Ardour itself does not
# come up with a session often enough to tell. QUILLOW_LIFECYCLE_KEEP=1 keeps the work folder.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
bundle=${1:-$root/build/plugin/Quillowmarsten_artefacts/Release/VST3/Quillowmarsten.vst3}
quits=${QUILLOW_LIFECYCLE_QUITS:-20}
loads=${QUILLOW_LIFECYCLE_LOADS:-3}
ardour_lib=/usr/lib/ardour7
scanner=$ardour_lib/ardour-vst3-scanner
tools=$here/lifecycle_tools.py
me=ardour-editor-lifecycle
began=$(date +%s)
say() { echo "$me: $*"; }

# When Ardour ends after its Ctrl+Q, counted from the session's load. A browser engine loaded into
# Ardour's own process runs a thread that wakes about 10 s after the load (10.06 s on the machine
# this was measured on); if Ardour has just unloaded the plug-in, and with it the engine, that wake
# lands in code that is gone, and Ardour dies. The gap between the unload and Ardour's exit is
# about 0.1 s, so a quit at a random moment rarely hits it: the quits end instead in 20 ms steps
# over 0.4 s around the wake. With the engine kept out of Ardour's process, no moment matters.
engine_wake_ms=10060
first_offset_ms=-190
offset_step_ms=20

gui=""
for candidate in ardour7 ardour; do
  if command -v "$candidate" >/dev/null && grep -qs "$ardour_lib" "$(command -v "$candidate")"; then
    gui=$(command -v "$candidate"); break
  fi
done
[ -n "$gui" ] || { say "Ardour's GUI is missing (apt-get install ardour)"; exit 2; }
for tool in ardour7-lua python3 Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { say "$tool is missing (apt-get install ardour python3 xvfb xdotool imagemagick)"; exit 2; }
done
[ -x "$scanner" ] || { say "$scanner is missing"; exit 2; }
[ -d "$bundle" ] || { say "no bundle at $bundle (build first)"; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quillow-lifecycle.XXXXXX")
xvfb_pids=()
worker_pids=()
# The marker every process of this check's Ardour runs carries (QUILLOW_LIFECYCLE_RUN tells the
# runs apart).
check_marker="QUILLOW_LIFECYCLE_CHECK=$work"
marked() { python3 "$tools" processes "$1"; }
cleanup() {
  local pid _
  for pid in "${worker_pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  while read -r pid _; do kill -KILL "$pid" 2>/dev/null; done < <(marked "$check_marker")
  for pid in "${xvfb_pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  if [ -n "${QUILLOW_LIFECYCLE_KEEP:-}" ]; then say "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
export XDG_STATE_HOME=$HOME/.local/state XDG_RUNTIME_DIR=$work/run TMPDIR=$work/tmp
unset DBUS_SESSION_BUS_ADDRESS
mkdir -p "$HOME/.vst3" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" \
         "$XDG_RUNTIME_DIR" "$TMPDIR" "$work/sessions" "$work/runs" "$work/results"
chmod 700 "$XDG_RUNTIME_DIR"

# The bundle, indexed by Ardour's own scanner into Ardour's plug-in cache (ardour-grid-check.sh
# checks what the scan finds).
cp -a "$bundle" "$HOME/.vst3/"
if ! scan=$(LD_LIBRARY_PATH=$ardour_lib "$scanner" -f "$HOME/.vst3/$(basename "$bundle")" 2>&1); then
  printf '%s\n' "$scan" | tail -5
  say "Ardour's VST3 scanner rejected the bundle"; exit 1
fi

# The sessions, built headless. Ardour 7.3 now and then crashes on its own in ardour7-lua; a
# build that did not get to "saved" is tried again.
build_session() { # name tracks with-plugin
  for attempt in 1 2 3; do
    rm -rf "${work:?}/sessions/$1"
    Q_DIR=$work/sessions/$1 Q_NAME=$1 Q_TRACKS=$2 Q_WITH=$3 \
      timeout 120 ardour7-lua "$here/lifecycle_session.lua" > "$work/build.log" 2>&1
    if grep -q '^saved' "$work/build.log" && [ -s "$work/sessions/$1/$1.ardour" ]; then return 0; fi
    say "building session $1, attempt $attempt: Ardour stopped before it was saved:"
    tail -5 "$work/build.log"
  done
  return 1
}
if ! build_session with8 8 1 || ! build_session without8 8 0 || ! build_session one 1 1; then
  say "SKIPPED: Ardour did not build the sessions in three attempts"
  exit 77
fi

# Ardour's GUI configuration, laid anew for each run (Ardour rewrites it when it quits): been
# here before (no first-run wizard), the Dummy backend shown and started at once with the
# sessions' rate and block size (no audio set-up dialog), and the session-loaded hook.
config_template=$work/config-ardour7
mkdir -p "$config_template"
touch "$config_template/.a7"
cat > "$config_template/config" <<CONFIG
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" input-channels="0" output-channels="0" active="1" use-buffered-io="0" midi-option="" lru="$(date +%s)"/>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
CONFIG
python3 "$tools" ui-scripts "$here/session_loaded_hook.lua" > "$config_template/ui_scripts" || exit 2

# Two displays of our own, on free display numbers.
width=1600 height=1000
displays=()
for n in 1 2; do
  Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp -noreset 3> "$work/display$n" \
    > "$work/xvfb$n.log" 2>&1 &
  xvfb_pids+=("$!")
  for _ in $(seq 100); do [ -s "$work/display$n" ] && break; sleep 0.1; done
  [ -s "$work/display$n" ] || { cat "$work/xvfb$n.log"; say "Xvfb did not start"; exit 2; }
  displays+=(":$(cat "$work/display$n")")
done

alive() { # pid: a process that has not ended (a zombie has)
  local stat
  { read -r stat < "/proc/$1/stat"; } 2>/dev/null || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
sleep_ms() { [ "$1" -gt 0 ] && sleep "$(printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)))"; return 0; }
visible_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }

# The plug-in's editor, opened the way a user does: a double-click on its insert in the mixer
# strip (the hook has brought up the mixer). 0 once the editor's window is up and its browser
# helper runs, 1 when the insert is never seen on the screen, 2 when no editor window opens,
# 3 when the window opens but the helper never runs.
open_editor() { # run-marker run-folder
  local xy="" window="" helper="" _
  # The pointer away from the strips: an insert under it is drawn lighter, with a tooltip.
  xdotool mousemove "$((width - 1))" "$((height - 1))"
  for _ in $(seq 40); do
    xy=$(import -window root -depth 8 rgb:- 2>/dev/null | python3 "$tools" find-insert "$width" "$height") && break
    xy=""; sleep 0.25
  done
  if [ -z "$xy" ]; then
    import -window root "$2/screen.png" 2>/dev/null
    return 1
  fi
  for _ in 1 2; do
    # shellcheck disable=SC2086  # "x y"
    xdotool mousemove $xy click --repeat 2 --delay 80 1
    for _ in $(seq 100); do
      window=$(visible_window 'Quillowmarsten.*VST3'); [ -n "$window" ] && break; sleep 0.1
    done
    [ -n "$window" ] && break
  done
  [ -n "$window" ] || return 2
  for _ in $(seq 200); do
    helper=$(marked "$1" | awk '$2 != "Z" && $3 == "Quillowmarsten_browser_helper" { print $1 }')
    [ -n "$helper" ] && break; sleep 0.1
  done
  [ -n "$helper" ] || return 3
  return 0
}

# run <session> <load|editor> <run name> [<end at, ms after the load> <quit takes, ms>]: one
# Ardour run on $DISPLAY, which ends with Ctrl+Q in the main window. With an end moment, Ctrl+Q
# comes that long before it, but not before the editor's page has had 2 s; without one, 3 s
# after the page (or at once, with no editor). Sets r_loaded (1 once the session was loaded),
# r_load_ms, r_editor (open_editor's status), r_status (Ardour's exit status, or "hung" when it
# did not end within 60 s of Ctrl+Q), r_quit_ms (from Ctrl+Q to Ardour's end), r_end_ms (Ardour's
# end, ms after the load), r_dirty (1 when Ardour asked to save, which is answered with its
# default, "Save and quit"), r_left (processes of the run still there 10 s after Ardour ended),
# r_critical (CRITICAL lines).
run() {
  local name=$1 mode=$2 run_name=$3 end_at_ms=${4:-} quit_ms=${5:-}
  local run_id="QUILLOW_LIFECYCLE_RUN=$3" dir=$work/runs/$3
  local log=$dir/ardour.log mark=$dir/loaded t0 loaded_at=0 key_at="" main dialog pid i _
  local show_mixer=0
  [ "$mode" = editor ] && show_mixer=1
  mkdir -p "$dir" "$dir/config"
  r_loaded=0 r_load_ms="" r_editor="" r_status="" r_quit_ms="" r_end_ms="" r_dirty=0 r_left=0 r_critical=0
  cp -a "$work/sessions/$name" "$dir/session"
  cp -a "$config_template" "$dir/config/ardour7"
  t0=$(date +%s%N)
  env "$check_marker" "$run_id" XDG_CONFIG_HOME="$dir/config" QUILLOW_ARDOUR_LOADED="$mark" \
      QUILLOW_ARDOUR_SHOW_MIXER=$show_mixer \
      "$gui" -a -n "$dir/session/$name.ardour" > "$log" 2>&1 &
  local ardour_pid=$!
  for _ in $(seq 1800); do
    [ -s "$mark" ] && break
    alive "$ardour_pid" || break
    sleep 0.05
  done
  if [ -s "$mark" ]; then
    loaded_at=$(cat "$mark")
    r_loaded=1 r_load_ms=$(( (loaded_at - t0) / 1000000 ))
    # /usr/bin/ardour* is a shell script that execs the real program: the process started here
    # is Ardour itself, and its exit status is Ardour's.
    case $(readlink "/proc/$ardour_pid/exe") in
      "$ardour_lib"/*) ;;
      *) say "$run_name: $gui did not exec Ardour ($(readlink "/proc/$ardour_pid/exe"))"; exit 2 ;;
    esac
    if [ "$mode" = editor ]; then
      open_editor "$run_id" "$dir"; r_editor=$?
      if [ "$r_editor" = 0 ] && [ -n "$end_at_ms" ]; then
        local key_ms=$(( loaded_at / 1000000 + end_at_ms - quit_ms )) earliest
        earliest=$(( $(now_ms) + 2000 ))
        [ "$key_ms" -ge "$earliest" ] || key_ms=$earliest
        sleep_ms $(( key_ms - $(now_ms) ))
      elif [ "$r_editor" = 0 ]; then
        sleep 3
      fi
    fi
  fi
  if alive "$ardour_pid"; then
    main=$(xdotool search --onlyvisible --name "^\\*?$name - Ardour\$" 2>/dev/null | head -1)
    if [ -n "$main" ]; then
      xdotool windowfocus --sync "$main" 2>/dev/null
      xdotool key --clearmodifiers ctrl+q
      key_at=$(date +%s%N)
    else
      kill -TERM "$ardour_pid" # never came up with a session
    fi
    for ((i = 0; i < 6000; i++)); do
      alive "$ardour_pid" || break
      if [ $((i % 25)) = 24 ] && [ "$r_dirty" = 0 ]; then
        dialog=$(visible_window '^Unsaved Session$')
        if [ -n "$dialog" ]; then
          r_dirty=1
          xdotool windowfocus --sync "$dialog" 2>/dev/null
          xdotool key Return
        fi
      fi
      sleep 0.01
    done
  fi
  local ended_at
  ended_at=$(date +%s%N)
  if alive "$ardour_pid"; then
    r_status=hung
    kill -KILL "$ardour_pid"
    wait "$ardour_pid" 2>/dev/null
  else
    wait "$ardour_pid" 2>/dev/null; r_status=$? # (no word from the shell on a signal: said below)
    if [ -n "$key_at" ]; then r_quit_ms=$(( (ended_at - key_at) / 1000000 )); fi
    if [ "$r_loaded" = 1 ]; then r_end_ms=$(( (ended_at - loaded_at) / 1000000 )); fi
  fi
  local left=""
  for _ in $(seq 100); do
    left=$(marked "$run_id" | awk '$2 != "Z"')
    [ -z "$left" ] && break
    sleep 0.1
  done
  if [ -n "$left" ]; then
    r_left=$(wc -l <<< "$left")
    say "$run_name: left behind: $(awk '{ printf "%s%s (%s)", NR > 1 ? ", " : "", $3, $1 }' <<< "$left")"
    while read -r pid _; do kill -KILL "$pid" 2>/dev/null; done <<< "$left"
  fi
  r_critical=$(grep -c CRITICAL "$log")
  if [ "$r_critical" -gt 0 ]; then grep CRITICAL "$log" | sort | uniq -c | sed "s/^/$me: $run_name: /"; fi
  rm -rf "$dir/session" "$dir/config"
  return 0
}

status_text() { # Ardour's exit status in words
  case $1 in
    hung) echo "did not end within 60 s of Ctrl+Q" ;;
    0) echo "exit 0" ;;
    *) if [ "$1" -gt 128 ]; then echo "killed by signal $(( $1 - 128 )) (SIG$(kill -l $(( $1 - 128 )) 2>/dev/null))"
       else echo "exit $1"; fi ;;
  esac
}
crashed() { [ "$r_status" != hung ] && [ "$r_status" -gt 128 ]; }
tell_unloaded() { # run name, session
  say "$1 ($2): Ardour did not come up with the session ($(status_text "$r_status")); not counted, tried again:"
  grep -vE '^Ardour: \[INFO\]|^$' "$work/runs/$1/ardour.log" | tail -5 | sed "s/^/$me:   /"
}

fails=0
# Starts that never got to a loaded session, with the plug-in and without, and runs whose mixer
# never showed the insert (one file line each).
unloaded_with=$work/results/unloaded-with
unloaded_without=$work/results/unloaded-without
touch "$unloaded_with" "$unloaded_without" "$work/results/unseen"

# 1. Session load, on the first display.
export DISPLAY=${displays[0]}
declare -A load_ms=([with8]="" [without8]="")
load_faults=0 load_crashes=0 load_left=0 load_critical=0
for ((i = 1; i <= loads; i++)); do
  for name in with8 without8; do
    for attempt in 1 2 3; do
      run "$name" load "load-$name-$i-$attempt"
      [ "$r_loaded" = 1 ] && break
      if [ "$name" = with8 ]; then echo >> "$unloaded_with"; else echo >> "$unloaded_without"; fi
      tell_unloaded "load-$name-$i-$attempt" "$name"
    done
    [ "$r_loaded" = 1 ] || continue
    load_ms[$name]+=" $r_load_ms"
    say "load $i, $name: $r_load_ms ms; quit: $(status_text "$r_status"), left $r_left, CRITICAL $r_critical"
    if [ "$name" = with8 ]; then
      crashed && load_crashes=$((load_crashes + 1))
      [ "$r_status" != 0 ] && load_faults=$((load_faults + 1))
      load_left=$((load_left + r_left)); load_critical=$((load_critical + r_critical))
    elif [ "$r_status" != 0 ] || [ "$r_left" -gt 0 ] || [ "$r_critical" -gt 0 ]; then
      say "load $i, without8: the session without the plug-in did not end cleanly either: Ardour's own, not counted"
    fi
  done
done
# shellcheck disable=SC2086  # lists of numbers
if [ -n "${load_ms[with8]}" ] && [ -n "${load_ms[without8]}" ]; then
  with_median=$(python3 "$tools" median ${load_ms[with8]})
  without_median=$(python3 "$tools" median ${load_ms[without8]})
  say "session load: 8 instances $with_median ms, without $without_median ms," \
      "extra per instance $(( (with_median - without_median) / 8 )) ms" \
      "(medians of $(wc -w <<< "${load_ms[with8]}") and $(wc -w <<< "${load_ms[without8]}") loads)"
else
  say "session load: not measured (Ardour did not load both sessions)"
fi
say "8-instance loads: crashed: $load_crashes, other exits not 0: $((load_faults - load_crashes)), left processes: $load_left, CRITICAL lines: $load_critical"
[ $((load_faults + load_left + load_critical)) -eq 0 ] || fails=1

# 2. Quit with the editor open: two workers, one per display, each doing every other step of the
# quits' end moments. A worker writes one line per counted quit to its results file:
#   status left critical editor dirty
quit_worker() { # worker-number display first-step
  export DISPLAY=$2
  local w=$1 step=$3 done_quits=0 tries=0 quit_ms=800 quit_times="" offset what
  local results=$work/results/quits-$w
  touch "$results"
  while [ "$step" -lt "$quits" ] && [ "$tries" -lt $(( quits / 2 + 6 )) ]; do
    tries=$((tries + 1))
    offset=$(( first_offset_ms + step * offset_step_ms ))
    local run_name="quit-$w-$tries"
    run one editor "$run_name" $(( engine_wake_ms + offset )) "$quit_ms"
    if [ "$r_loaded" != 1 ]; then
      echo >> "$unloaded_with"; tell_unloaded "$run_name" one; continue
    fi
    if [ "$r_editor" = 1 ]; then
      # Ardour's mixer never showed the insert: nothing of the plug-in's editor was exercised.
      say "$run_name: the insert never showed in Ardour's mixer; not counted, tried again"
      echo >> "$work/results/unseen"
      continue
    fi
    done_quits=$((done_quits + 1))
    step=$((step + 2))
    what="quit"
    case $r_editor in
      2) what="quit (the editor's window never opened)" ;;
      3) what="quit (the editor's window opened, its browser helper never ran)" ;;
    esac
    [ "$r_dirty" = 1 ] && what="$what, answered \"Save and quit\""
    echo "$r_status $r_left $r_critical $r_editor $r_dirty" >> "$results"
    say "$run_name: $what: $(status_text "$r_status"), left $r_left, CRITICAL $r_critical" \
        "(loaded in $r_load_ms ms; Ardour ended ${r_end_ms:-?} ms after the load, aimed at $(( engine_wake_ms + offset )); quitting took ${r_quit_ms:-?} ms)"
    if [ "$r_status" != 0 ]; then
      grep -vE '^Ardour: \[INFO\]|^$' "$work/runs/$run_name/ardour.log" | tail -4 | sed "s/^/$me:   /"
    fi
    if [ -n "$r_quit_ms" ] && [ "$r_status" = 0 ]; then
      quit_times+=" $r_quit_ms"
      # shellcheck disable=SC2086  # a list of numbers
      quit_ms=$(python3 "$tools" median $quit_times)
    fi
  done
}
# The shell's own word on a job that a signal ended ("... Segmentation fault  env ...") goes to
# the workers' error files, and is left out when they are shown: the runs' lines say it.
quit_worker 1 "${displays[0]}" 0 2> "$work/results/errors-1" &
worker_pids+=("$!")
quit_worker 2 "${displays[1]}" 1 2> "$work/results/errors-2" &
worker_pids+=("$!")
for pid in "${worker_pids[@]}"; do wait "$pid"; done
worker_pids=()
cat "$work/results/errors-1" "$work/results/errors-2" |
  grep -vE '^[^ ]+: line [0-9]+: +[0-9]+ [A-Z][a-z]+( [a-z]+)*( \(core dumped\))? +env ' | sed "s/^/$me: /"

done_quits=0 crashes=0 bad_exits=0 hangs=0 left=0 criticals=0 no_editor=0 dirty=0
while read -r status run_left run_critical editor run_dirty; do
  done_quits=$((done_quits + 1))
  case $status in
    0) ;;
    hung) hangs=$((hangs + 1)) ;;
    *) if [ "$status" -gt 128 ]; then crashes=$((crashes + 1)); else bad_exits=$((bad_exits + 1)); fi ;;
  esac
  left=$((left + run_left)); criticals=$((criticals + run_critical))
  [ "$editor" = 0 ] || no_editor=$((no_editor + 1))
  dirty=$((dirty + run_dirty))
done < <(cat "$work/results/quits-1" "$work/results/quits-2")
unloaded_with=$(wc -l < "$unloaded_with")
unloaded_without=$(wc -l < "$unloaded_without")
unseen=$(wc -l < "$work/results/unseen")

say "quits: $done_quits, crashed: $crashes, left processes: $left, CRITICAL lines: $criticals" \
    "(other exits not 0: $bad_exits, hung: $hangs, editor not up: $no_editor, sessions Ardour found dirty: $dirty)"
say "Ardour's own failures, not counted: $unloaded_with starts with the plug-in and $unloaded_without" \
    "without it never got to a loaded session; the insert did not show in the mixer $unseen times"
say "took $(( $(date +%s) - began )) s"
[ $((crashes + bad_exits + hangs + left + criticals + no_editor)) -eq 0 ] || fails=1

if [ "$fails" -ne 0 ]; then
  say "FAILED"
  exit 1
fi
if [ "$done_quits" -lt "$quits" ]; then
  # Ardour loads the session without the plug-in, but not the ones with it: the plug-in's.
  if [ "$unloaded_without" -eq 0 ] && [ "$unloaded_with" -ge 5 ]; then
    say "FAILED: Ardour loads the session without the plug-in, but did not come up with one that has it $unloaded_with times"
    exit 1
  fi
  say "SKIPPED: only $done_quits of $quits quits; Ardour did not come up with its session often enough"
  exit 77
fi
say "passed"
