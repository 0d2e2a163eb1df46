#!/usr/bin/env python3
"""Switches between repeat and live input in a render, found against a render without lanes,
and how many of them lie off the 1/16 grid.

Usage: grid_switches.py <with lanes.wav> <without lanes.wav> <bpm> <tolerance in samples>
Prints one line and exits 0; the caller judges the counts (printed as key=value).
"""
import struct
import sys
from array import array

RATE = 48000
FADE_IN = 127  # the return to live input fades in over 128 samples
SETTLED = 8    # equal samples in a row that count as live again


def read_float_wav(path):
    data = open(path, 'rb').read()
    if data[:4] != b'RIFF' or data[8:12] != b'WAVE':
        raise SystemExit(f'{path}: not a WAV file')
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk == b'fmt ':
            fmt = struct.unpack('<HHIIHH', body[:16])
        elif chunk == b'data':
            samples = array('f')
            samples.frombytes(body)
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None or fmt[0] not in (3, 0xFFFE) or fmt[1] != 2 or fmt[5] != 32:
        raise SystemExit(f'{path}: expected stereo 32-bit float, got {fmt}')
    return samples


def switches(output, live):
    found, repeating, equal = [], False, 0
    for i in range(min(len(output), len(live)) // 2):
        same = output[2 * i] == live[2 * i] and output[2 * i + 1] == live[2 * i + 1]
        equal = equal + 1 if same else 0
        if not repeating and not same:
            found.append(i)
            repeating = True
        elif repeating and equal == SETTLED:
            found.append(i - SETTLED + 1 - FADE_IN)
            repeating = False
    # A repeat that already runs when the transport starts was fired by the stopped clock
    # before the export rolled; its end is not tied to the grid.
    if found and found[0] == 0:
        found = found[2:]
    return found


def main():
    output, live = read_float_wav(sys.argv[1]), read_float_wav(sys.argv[2])
    bpm, tolerance = float(sys.argv[3]), float(sys.argv[4])
    per_sixteenth = 60.0 * RATE / bpm / 4.0
    found = switches(output, live)
    off = [s for s in found if abs(s - round(s / per_sixteenth) * per_sixteenth) > tolerance]
    print(f'bpm={bpm:g} switches={len(found)} off_grid={len(off)} first_off={off[:5]}')


if __name__ == '__main__':
    main()
