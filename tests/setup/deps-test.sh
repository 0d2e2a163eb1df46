#!/usr/bin/env bash
# Tests of the set-up's decisions (scripts/deps-lib.sh):
#   sources   - which Debian mirror is read from apt source files of both formats;
#   patches   - how a framework patch that does not apply is reported;
#   release   - the framework's release archive: checked against its checksum before it is
#               unpacked, and the project's framework patches on a pristine unpacking of it;
#   published - the Faust headers' revision choice against the private apt lists deps.sh fetched.
# Usage: deps-test.sh sources|patches|release|published. Exit 77 = skipped (nothing fetched yet).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=scripts/deps-lib.sh
. "$root/scripts/deps-lib.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# The file names of the patches recorded as applied to a tree, in order.
recorded_names() { cut -d' ' -f1 "$1/.quillow-patches"; }

expect_eq() { # what expected actual
  if [ "$2" != "$3" ]; then fail "$1: expected [$2], got [$3]"; fi
}
expect_contains() { # what text needle
  case "$2" in *"$3"*) ;; *) fail "$1: [$3] missing from: $2" ;; esac
}

test_sources() {
  # Each case: name, codename, expected URI ("-" = none found), then the files as
  # "name.ext" followed by their text, separated by lines of "---".
  local cases=(
"one-line with options and comments|bookworm|http://ftp.example.org/debian
sources.list
# deb http://old.example.org/debian bookworm main
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://ftp.example.org/debian/ bookworm main contrib
deb http://security.example.org/debian-security bookworm-security main"

"deb822 as a standard Debian 12 install writes it|bookworm|http://mirror.example.net/debian
debian.sources
Types: deb
# http://snapshot.example/archive/debian/20250520T000000Z
URIs: http://mirror.example.net/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://mirror.example.net/debian-security
Suites: bookworm-security
Components: main"

"deb822 with an embedded key and lower-case keys|bookworm|https://deb.example.com/debian
other.sources
types: deb deb-src
uris: https://deb.example.com/debian
suites: bookworm
components: main non-free-firmware
signed-by:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 bookworm main
 -----END PGP PUBLIC KEY BLOCK-----"

"only updates, security and backports suites|bookworm|-
sources.list
deb http://ftp.example.org/debian bookworm-updates main
deb http://ftp.example.org/debian bookworm-backports main
deb http://security.example.org/debian-security bookworm-security main"

"disabled stanza, CD-ROM, other release and a vendor repository|bookworm|-
sources.list
deb cdrom:[Debian GNU/Linux 12]/ bookworm main
deb http://ftp.example.org/debian bullseye main
deb https://vendor.example.com/linux/debian bookworm stable
---
off.sources
Types: deb
URIs: http://ftp.example.org/debian
Suites: bookworm
Components: main
Enabled: no"

"the Debian archive wins over a vendor repository with a main component|bookworm|http://ftp.example.org/debian
vendor.list
deb https://apt.vendor.example.com bookworm main
---
debian.sources
Types: deb
URIs: http://ftp.example.org/debian
Suites: bookworm
Components: main"

"a suite alias and a mirror list URI|bookworm|mirror+file:///etc/apt/mirrors/debian.list
cloud.sources
Types: deb
URIs: mirror+file:///etc/apt/mirrors/debian.list
Suites: stable stable-updates
Components: main"

"no files at all|bookworm|-"
  )
  local c name codename expected body dir n=0 files part file got
  for c in "${cases[@]}"; do
    IFS='|' read -r name codename expected <<< "${c%%$'\n'*}"
    dir="$work/sources-$((n += 1))"
    mkdir -p "$dir"
    files=()
    if [[ "$c" == *$'\n'* ]]; then
      body=${c#*$'\n'}$'\n---\n'
      while [ -n "$body" ]; do
        part=${body%%$'\n---\n'*}
        body=${body#*$'\n---\n'}
        file="$dir/${part%%$'\n'*}"
        printf '%s\n' "${part#*$'\n'}" > "$file"
        files+=("$file")
      done
    fi
    got=$(debian_archive_uri "$codename" "${files[@]}") || got="-"
    expect_eq "mirror: $name" "$expected" "$got"
  done
}

test_patches() {
  local tree="$work/tree"
  mkdir -p "$tree/src"
  printf 'one\ntwo\nthree\nfour\nfive\n' > "$tree/src/file.txt"
  echo "juce-1.0.tar.xz 0123abcd" > "$tree/.quillow-ready"
  # Applies one line off from where it says (an offset, as after a new Debian revision).
  cat > "$work/001-good.patch" <<'EOF'
--- a/src/file.txt
+++ b/src/file.txt
@@ -2,3 +2,3 @@
 one
-two
+TWO
 three
EOF
  # Written against a tree where line four read "4".
  cat > "$work/002-stale.patch" <<'EOF'
--- a/src/file.txt
+++ b/src/file.txt
@@ -3,3 +3,3 @@
 three
-4
+FOUR
 five
EOF
  # Written on top of 002.
  cat > "$work/003-later.patch" <<'EOF'
--- a/src/file.txt
+++ b/src/file.txt
@@ -4,2 +4,2 @@
 FOUR
-five
+FIVE
EOF
  local message status
  message=$(apply_patches "$tree" "$work/001-good.patch" "$work/002-stale.patch" "$work/003-later.patch" 2>&1)
  status=$?
  expect_eq "patches: a patch that does not apply stops the run" 1 "$status"
  expect_contains "patches: the message names the failing patch and the tree" "$message" \
    "the patch 002-stale.patch does not apply to $tree (made from juce-1.0.tar.xz 0123abcd)"
  expect_contains "patches: the message carries patch's own report" "$message" "FAILED"
  expect_eq "patches: only the applied patch is recorded" "001-good.patch" "$(recorded_names "$tree")"
  expect_eq "patches: the tree holds the applied patch and nothing of the others" \
    "one TWO three four five" "$(paste -sd ' ' "$tree/src/file.txt")"
  expect_eq "patches: no reject or backup files are left" "" "$(find "$tree" -name '*.rej' -o -name '*.orig')"

  # Mended, the run continues where it stopped and skips what is recorded.
  sed -i 's/^-4$/-four/' "$work/002-stale.patch"
  message=$(apply_patches "$tree" "$work/001-good.patch" "$work/002-stale.patch" "$work/003-later.patch" 2>&1)
  expect_eq "patches: the mended series applies" "0:" "$?:$message"
  expect_eq "patches: every patch applied once" "one TWO three FOUR FIVE" "$(paste -sd ' ' "$tree/src/file.txt")"
  expect_eq "patches: all recorded in order" "001-good.patch 002-stale.patch 003-later.patch" \
    "$(recorded_names "$tree" | paste -sd ' ')"
  expect_eq "patches: the tree holds only the current patches" 0 \
    "$(tree_holds_only "$tree" "$work/001-good.patch" "$work/002-stale.patch" "$work/003-later.patch"; echo $?)"

  # A patch changed since it was applied, or one dropped from the series, means the tree must be
  # made again.
  sed -i 's/^+FIVE$/+Five/' "$work/003-later.patch"
  expect_eq "patches: a changed patch is not the applied one" 1 \
    "$(tree_holds_only "$tree" "$work/001-good.patch" "$work/002-stale.patch" "$work/003-later.patch"; echo $?)"
  sed -i 's/^+Five$/+FIVE/' "$work/003-later.patch"
  expect_eq "patches: a dropped patch leaves the tree outdated" 1 \
    "$(tree_holds_only "$tree" "$work/001-good.patch" "$work/003-later.patch"; echo $?)"

  # A patch that would only apply with fuzz (a changed context line) is refused.
  printf 'a\nb\nc\nd\ne\nf\ng\n' > "$tree/src/fuzzy.txt"
  cat > "$work/004-fuzzy.patch" <<'EOF'
--- a/src/fuzzy.txt
+++ b/src/fuzzy.txt
@@ -1,7 +1,7 @@
 A
 b
 c
-d
+D
 e
 f
 g
EOF
  message=$(apply_patches "$tree" "$work/004-fuzzy.patch" 2>&1)
  expect_eq "patches: a patch needing fuzz is refused" 1 "$?"
  expect_contains "patches: fuzz refusal names the patch" "$message" "004-fuzzy.patch does not apply"
  expect_eq "patches: the refused patch changed nothing" "a b c d e f g" "$(paste -sd ' ' "$tree/src/fuzzy.txt")"
}

test_release() {
  # A small release: one top folder, as the framework's archive has.
  mkdir -p "$work/rel/demo-1.0/modules"
  echo "module" > "$work/rel/demo-1.0/modules/a.txt"
  touch -d "2020-01-01" "$work/rel/demo-1.0/modules/a.txt"
  tar -cJf "$work/demo-1.0.tar.xz" -C "$work/rel" demo-1.0
  local sum message status tree="$work/demo"
  sum=$(sha256sum < "$work/demo-1.0.tar.xz" | cut -d' ' -f1)

  echo "$sum  demo-1.0.tar.xz" > "$work/SUMS"
  message=$(unpack_release "$work/demo-1.0.tar.xz" "$work/SUMS" "$tree" 2>&1)
  expect_eq "release: a checked archive unpacks" "0:" "$?:$message"
  expect_eq "release: its top folder is stripped" "module" "$(cat "$tree/modules/a.txt" 2>/dev/null)"
  expect_eq "release: unpacked files take the current time, so builds see them as changed" "" \
    "$(find "$tree" -type f ! -newermt '-1 hour')"

  # Each case: what the checksum file holds, what is expected in the message. The tree
  # unpacked above must stay as it is.
  echo "local change" > "$tree/modules/a.txt"
  local cases=(
    "0000000000000000000000000000000000000000000000000000000000000000  demo-1.0.tar.xz|does not match its recorded SHA-256 (expected 0000"
    "$sum  other-2.0.tar.xz|records no checksum for demo-1.0.tar.xz"
    "|records no checksum for demo-1.0.tar.xz"
  )
  local c
  for c in "${cases[@]}"; do
    printf '%s\n' "${c%%|*}" > "$work/SUMS"
    message=$(unpack_release "$work/demo-1.0.tar.xz" "$work/SUMS" "$tree" 2>&1)
    status=$?
    expect_eq "release: refused [${c%%|*}]" 1 "$status"
    expect_contains "release: the refusal says why [${c%%|*}]" "$message" "${c#*|}"
    expect_eq "release: a refused archive leaves the tree as it was" "local change" "$(cat "$tree/modules/a.txt")"
  done
  echo "$sum  demo-1.0.tar.xz" > "$work/SUMS"
  message=$(unpack_release "$work/missing-1.0.tar.xz" "$work/SUMS" "$tree" 2>&1)
  expect_eq "release: a missing archive is refused" 1 "$?"

  # The framework's own archive, as the repository keeps it, and the project's patches on a
  # pristine unpacking of it.
  local tp="$root/third_party" archive patches
  archive=$(awk '{ print $2 }' "$tp/SHA256SUMS" | head -n 1)
  tree="$work/juce"
  if ! message=$(unpack_release "$tp/$archive" "$tp/SHA256SUMS" "$tree" 2>&1); then
    fail "the framework's release archive: $message"
    return
  fi
  patches=("$root"/scripts/juce-patches/*.patch)
  if ! message=$(apply_patches "$tree" "${patches[@]}" 2>&1); then
    fail "the project's patches on $archive: $message"
  fi
  expect_eq "no reject or backup files in the patched tree" "" \
    "$(find "$tree" -name '*.rej' -o -name '*.orig' | head -n 3)"
  expect_eq "every project patch recorded once, in order" "$(printf '%s\n' "${patches[@]##*/}")" \
    "$(recorded_names "$tree")"
}

test_published() {
  local tp="$root/third_party"
  if [ -z "$(find "$tp/apt/lists" -maxdepth 1 -type f -name '*Packages*' 2>/dev/null)" ]; then
    echo "SKIP: scripts/deps.sh has not fetched anything into $tp yet"
    exit 77
  fi
  private_apt_options "$tp/apt"

  local cases=(
    "8.0.6+ds-2|8.0.6" "1:2.79.3+ds-2|2.79.3" "8.0.6+ds1-1|8.0.6" "2.5+dfsg-1ubuntu1|2.5"
    "8.0.6-1|8.0.6" "8.0.6|8.0.6" "8.0.6.1+ds-1|8.0.6.1"
  )
  local c
  for c in "${cases[@]}"; do
    expect_eq "upstream of ${c%%|*}" "${c#*|}" "$(upstream_of "${c%%|*}")"
  done

  # Cases built from what the lists publish, so that they hold whatever Debian publishes
  # next: the newest revision, a revision 0 of its upstream version (never published),
  # and an upstream version that does not exist.
  local kind=binary package=faust-common newest="" v got message status
  for v in $(published_revisions "$kind" "$package"); do
    if [ -z "$newest" ] || dpkg --compare-versions "$v" gt "$newest"; then newest=$v; fi
  done
  if [ -z "$newest" ]; then fail "$package: the lists publish no revision"; return; fi

  got=$(resolve_revision "$kind" "$package" "$newest" 2>"$work/err")
  expect_eq "$package: a published pin is taken as is" "$newest" "$got"
  expect_eq "$package: and silently" "" "$(cat "$work/err")"

  got=$(resolve_revision "$kind" "$package" "${newest%-*}-0" 2>"$work/err")
  expect_eq "$package: an unpublished pin falls back to the newest of its upstream version" "$newest" "$got"
  expect_contains "$package: the fallback says so" "$(cat "$work/err")" \
    "$package ${newest%-*}-0 is no longer published; using $newest"

  message=$(resolve_revision "$kind" "$package" "999.0.0+ds-1" 2>&1)
  status=$?
  expect_eq "$package: an unpublished upstream version fails" 1 "$status"
  expect_contains "$package: the failure names package and upstream version" "$message" \
    "no revision of $package 999.0.0 is published (pinned: 999.0.0+ds-1; published: "
}

case "${1:-}" in
  sources) test_sources ;;
  patches) test_patches ;;
  release) test_release ;;
  published) test_published ;;
  *) echo "usage: $0 sources|patches|release|published" >&2; exit 2 ;;
esac
if [ "$failures" -gt 0 ]; then echo "$failures failed"; exit 1; fi
echo "passed"
