#!/usr/bin/env python3
"""The plug-in's identity as Ardour's VST3 scan finds it.

Usage: scan_identity.py <Ardour's VST3 cache folder>   (the scanner's verbose output on stdin)
Exits 0 when the factory lists exactly two classes, the audio module first, and Ardour's one
cache entry for the bundle carries the identity below; otherwise prints what differs and exits 1.
"""
import glob
import os
import sys
import xml.etree.ElementTree as ET

EXPECTED = {
    'uid': 'ABCDEF019182FAEB54736177516D7273',
    'name': 'Quillowmarsten',
    'vendor': 'Tessaline Audio Works',
    'category': 'Fx|Delay',
    'version': '0.7.2',
    'sdk-version': 'VST 3.8.0',
    'url': '',
    'email': '',
    'n_inputs': '2',
    'n_outputs': '2',
    'n_midi_inputs': '0',
    'n_midi_outputs': '0',
}


def main():
    log = sys.stdin.read()
    problems = []
    if '[Info]: Class count: 2\n' not in log:
        problems.append('the factory does not list exactly two classes')
    if "[Info]: Class: 0 'Quillowmarsten' 'Audio Module Class'" not in log:
        problems.append('the first class is not the audio module "Quillowmarsten"')

    caches = glob.glob(os.path.join(sys.argv[1], '*.v3i'))
    infos = [info for path in caches for info in ET.parse(path).getroot().iter('VST3Info')]
    if len(infos) != 1:
        problems.append(f'{len(infos)} plug-in entries in Ardour\'s cache, expected 1')
    for info in infos:
        for key, value in EXPECTED.items():
            if info.get(key) != value:
                problems.append(f'{key}: expected "{value}", Ardour found "{info.get(key)}"')

    for problem in problems:
        print(f'scan_identity: {problem}')
    if problems:
        print(log)
        return 1
    print(f'scan_identity: Ardour finds {EXPECTED["name"]} {EXPECTED["version"]}, '
          f'{EXPECTED["sdk-version"]}, two classes')
    return 0


if __name__ == '__main__':
    sys.exit(main())
