#!/usr/bin/env python3
"""Helpers of ardour-editor-lifecycle.sh.

  lifecycle_tools.py ui-scripts <hook.lua>
      Prints an Ardour 7 ui_scripts file (the GUI's saved Lua action scripts and hooks) that holds
      one hook: the Lua file's text is its factory, called once when Ardour loads the file.
  lifecycle_tools.py find-insert <width> <height>
      Reads a screenshot as raw 8-bit RGB on stdin and prints "x y", a point on the topmost,
      leftmost pre-fader plug-in insert of a mixer strip (a dark red plate; the fader is blue),
      or exits 1 when there is none.
  lifecycle_tools.py processes <NAME=VALUE>
      Prints "pid state name" for each process whose environment holds NAME=VALUE.
  lifecycle_tools.py median <number>...
      Prints the median.
"""
import base64
import os
import statistics
import sys
import zlib


def ui_scripts(hook_path):
    source = open(hook_path, encoding='utf-8').read()
    if ']==]' in source:
        raise SystemExit(f'{hook_path}: holds "]==]", which ends the long strings below')
    # What Ardour's hook manager restores: a Lua chunk that sets the table s (name, script text,
    # factory, arguments). The factory is loaded with load(), which takes text as well as
    # byte code, so the hook's source serves for both.
    state = ('s = {} s["n"] = "session loaded" s["s"] = [==[%s]==] s["f"] = [==[%s]==] s["a"] = {}'
             % (source, source))
    # The signals the hook gets, as a bit string (the first character is the highest signal
    # number). All of them: the hook picks the ones it wants by name (LuaSignal.SetSession,
    # LuaSignal.LuaTimerDS), so it does not depend on how this Ardour release numbers them.
    signals = '1' * 64
    # Ardour gives each hook an ID; any number that no other object of the session has will do.
    hook_id = 900000000 + zlib.crc32(source.encode()) % 100000000
    print('<?xml version="1.0" encoding="UTF-8"?>\n'
          '<UIScripts>\n'
          '  <ActionHooks>\n'
          f'    <LuaCallback lua="Lua 5.3" id="{hook_id}" name="session loaded" signals="{signals}">'
          f'{base64.b64encode(state.encode()).decode()}</LuaCallback>\n'
          '  </ActionHooks>\n'
          '</UIScripts>')


def is_plate(r, g, b):
    # The plate of a pre-fader plug-in in Ardour's default theme runs from about (84, 39, 39)
    # at the bottom to (118, 55, 55) at the top.
    return 60 <= r <= 160 and abs(g - b) <= 8 and r - g >= 25 and r >= 1.7 * g


def find_insert(width, height):
    data = sys.stdin.buffer.read()
    if len(data) < width * height * 3:
        raise SystemExit(f'find-insert: {len(data)} bytes, not a {width}x{height} RGB picture')

    def row_hits(y, x0, x1):
        base = y * width * 3
        return [is_plate(*data[base + 3 * x:base + 3 * x + 3]) for x in range(x0, x1)]

    for y in range(height):
        hits = row_hits(y, 0, width)
        x = 0
        while x < width:
            if not hits[x]:
                x += 1
                continue
            start = x
            while x < width and hits[x]:
                x += 1
            if x - start < 60:
                continue
            # The plate's top edge: follow it down through the rows with the name on it.
            bottom = y
            while bottom + 1 < height and sum(row_hits(bottom + 1, start, x)) >= 0.3 * (x - start):
                bottom += 1
            if bottom - y < 8:
                continue
            # Right of the middle: the left end holds the plug-in's on/off switch.
            print(start + (x - start) * 3 // 5, (y + bottom) // 2)
            return 0
    return 1


def processes(marker):
    needle = marker.encode()
    for pid in os.listdir('/proc'):
        if not pid.isdigit():
            continue
        try:
            environ = open(f'/proc/{pid}/environ', 'rb').read().split(b'\0')
            if needle not in environ:
                continue
            stat = open(f'/proc/{pid}/stat', 'rb').read().decode(errors='replace')
            name = stat[stat.index('(') + 1:stat.rindex(')')]
            state = stat[stat.rindex(')') + 2:].split()[0]
            try:
                name = os.path.basename(os.readlink(f'/proc/{pid}/exe'))
            except OSError:
                pass  # a zombie or a process that just ended: keep the short name
            print(pid, state, name)
        except (OSError, ValueError):
            continue  # gone meanwhile
    return 0


def main(argv):
    if len(argv) >= 3 and argv[1] == 'ui-scripts':
        ui_scripts(argv[2])
        return 0
    if len(argv) == 4 and argv[1] == 'find-insert':
        return find_insert(int(argv[2]), int(argv[3]))
    if len(argv) == 3 and argv[1] == 'processes':
        return processes(argv[2])
    if len(argv) >= 3 and argv[1] == 'median':
        print(round(statistics.median(float(a) for a in argv[2:])))
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
