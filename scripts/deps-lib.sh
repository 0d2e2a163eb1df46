# shellcheck shell=bash
# Functions of scripts/deps.sh, kept apart so that tests/setup can run them on their own.
# Sourced, not run. Messages go to stderr; results to stdout.

# The apt options that point apt-get and apt-cache at the private configuration in $1 (a folder
# holding sources.list, lists/ and archives/) instead of the machine's own.
private_apt_options() {
  local dir=$1
  apt_opts=(-o "Dir::Etc::SourceList=$dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
            -o "Dir::State::Lists=$dir/lists" -o "Dir::Cache::Archives=$dir/archives"
            -o APT::Get::List-Cleanup=0 -o Debug::NoLocking=1)
}

# The machine's apt source files: the one-line list and every *.list and *.sources part,
# wherever the apt configuration puts them.
machine_apt_source_files() {
  local list="" parts=""
  eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"
  [ -n "$list" ] && [ -f "$list" ] && echo "$list"
  if [ -n "$parts" ] && [ -d "$parts" ]; then
    find "$parts" -maxdepth 1 -type f \( -name '*.list' -o -name '*.sources' \) | sort
  fi
}

# Prints the URI of the Debian archive that the given apt source files use for the release's
# main suite (a suite named after the release, e.g. "bookworm", or one of Debian's suite
# aliases, with component "main"). One-line files and deb822 *.sources files are both read;
# disabled entries, CD-ROMs and the -updates, -security and -backports suites are not the
# archive. When several entries qualify, a URI whose path ends in /debian wins, then the first.
# Usage: debian_archive_uri CODENAME FILE...   (CODENAME may be empty)
debian_archive_uri() {
  local codename=$1; shift
  [ "$#" -gt 0 ] || return 1
  local found
  found=$(awk -v codename="$codename" '
    function is_main_suite(s) {
      return (codename != "" && s == codename) ||
             s ~ /^(oldstable|stable|testing|unstable|sid)$/
    }
    function has_word(list, word,    n, i, w) {
      n = split(list, w, /[ \t]+/)
      for (i = 1; i <= n; i++) if (w[i] == word) return 1
      return 0
    }
    function consider(types, uris, suites, comps, enabled,    n, i, s, ok, u) {
      if (tolower(enabled) == "no") return
      if (!has_word(types, "deb") && !has_word(types, "deb-src")) return
      if (!has_word(comps, "main")) return
      n = split(suites, s, /[ \t]+/)
      ok = 0
      for (i = 1; i <= n; i++) if (is_main_suite(s[i])) ok = 1
      if (!ok) return
      n = split(uris, u, /[ \t]+/)
      for (i = 1; i <= n; i++) {
        if (u[i] == "" || u[i] ~ /^cdrom:/) continue
        sub(/\/+$/, "", u[i])
        print (u[i] ~ /\/debian$/ ? 0 : 1), ++order, u[i]
      }
    }
    function flush_stanza() {
      if (in_stanza) consider(f["types"], f["uris"], f["suites"], f["components"], f["enabled"])
      delete f; in_stanza = 0; key = ""
    }
    FNR == 1 { flush_stanza(); deb822 = (FILENAME ~ /\.sources$/) }
    deb822 {
      if ($0 ~ /^[ \t]*$/) { flush_stanza(); next }
      if ($0 ~ /^#/) next
      if ($0 ~ /^[ \t]/) {                      # continuation of a multi-line field
        if (key != "") f[key] = f[key] " " $0
        next
      }
      if (match($0, /^[A-Za-z0-9-]+:/)) {
        key = tolower(substr($0, 1, RLENGTH - 1))
        value = substr($0, RLENGTH + 1)
        gsub(/^[ \t]+|[ \t]+$/, "", value)
        f[key] = value
        in_stanza = 1
      }
      next
    }
    {
      line = $0
      sub(/#.*/, "", line)
      gsub(/\[[^]]*\]/, " ", line)              # options such as [signed-by=... arch=...]
      n = split(line, w, /[ \t]+/)
      j = 0
      for (i = 1; i <= n; i++) if (w[i] != "") v[++j] = w[i]
      if (j < 4) next
      comps = ""
      for (i = 4; i <= j; i++) comps = comps " " v[i]
      consider(v[1], v[2], v[3], comps, "yes")
    }
    END { flush_stanza() }
  ' "$@" | sort -s -k1,1n -k2,2n | head -n 1 | cut -d' ' -f3-)
  [ -n "$found" ] || return 1
  echo "$found"
}

# The revisions of a package that the private apt lists publish, one a line.
# Usage: published_revisions source|binary PACKAGE   (needs apt_opts)
published_revisions() {
  local kind=$1 package=$2
  if [ "$kind" = source ]; then
    apt-cache "${apt_opts[@]}" showsrc --only-source "$package" 2>/dev/null
  else
    apt-cache "${apt_opts[@]}" show "$package" 2>/dev/null
  fi | sed -n 's/^Version: //p' | sort -u
}

# The upstream version inside a Debian revision: without epoch, Debian revision and the
# "+ds"/"+dfsg" marks of a repacked upstream tarball (2.79.3+ds-2 -> 2.79.3).
upstream_of() {
  local v=$1
  case "$v" in *:*) v=${v#*:} ;; esac
  case "$v" in *-*) v=${v%-*} ;; esac
  echo "$v" | sed -E 's/[+~](ds|dfsg)[0-9]*$//'
}

# Prints the revision to fetch: the pinned one while it is published, otherwise the newest
# published revision of the same upstream version (saying so on stderr). Fails with a
# message when no revision of that upstream version is published.
# Usage: resolve_revision source|binary PACKAGE PINNED   (needs apt_opts)
resolve_revision() {
  local kind=$1 package=$2 pinned=$3
  local upstream best="" v published
  upstream=$(upstream_of "$pinned")
  published=$(published_revisions "$kind" "$package")
  for v in $published; do
    if [ "$v" = "$pinned" ]; then echo "$pinned"; return 0; fi
    [ "$(upstream_of "$v")" = "$upstream" ] || continue
    if [ -z "$best" ] || dpkg --compare-versions "$v" gt "$best"; then best=$v; fi
  done
  if [ -z "$best" ]; then
    echo "deps: no revision of $package $upstream is published (pinned: $pinned; published:" \
         "$(printf '%s\n' "${published:-none}" | paste -sd ' ')). Moving to another upstream version is a" \
         "change to the project (its code, patches and tests), not to the set-up; stopping." >&2
    return 1
  fi
  echo "deps: $package $pinned is no longer published; using $best, the current revision of" \
       "the same upstream version $upstream." >&2
  echo "$best"
}

# The line that records a patch as applied: its file name and the start of its content's hash,
# so that a patch changed under the same name counts as another patch.
patch_record() {
  echo "$(basename "$1") $(sha256sum < "$1" | cut -c1-16)"
}

# True when every patch recorded in TREE/.quillow-patches is one of the given patches as they are
# now; false when the tree holds a patch since changed, folded into another, renamed or dropped.
# Usage: tree_holds_only PATCH_TREE PATCH...
tree_holds_only() {
  local tree=$1; shift
  local p applied current=()
  for p in "$@"; do [ -e "$p" ] && current+=("$(patch_record "$p")"); done
  [ -f "$tree/.quillow-patches" ] || return 0
  while IFS= read -r applied; do
    printf '%s\n' "${current[@]}" | grep -qxF "$applied" || return 1
  done < "$tree/.quillow-patches"
}

# Applies each patch to the tree once, in the order given, and records it (patch_record) in
# TREE/.quillow-patches. A patch must apply exactly (offsets are fine, fuzz is not); if one
# does not, nothing of it is applied, the message names it with patch's own report, and
# the function fails.
# Usage: apply_patches TREE PATCH...
apply_patches() {
  local tree=$1; shift
  local p name record report made_from line
  made_from=$(cat "$tree/.quillow-ready" 2>/dev/null || true)
  for p in "$@"; do
    [ -e "$p" ] || continue
    name=$(basename "$p")
    record=$(patch_record "$p")
    grep -qxF "$record" "$tree/.quillow-patches" 2>/dev/null && continue
    if ! report=$(patch -d "$tree" -p1 --forward --batch --fuzz=0 --dry-run < "$p" 2>&1); then
      {
        echo "deps: the patch $name does not apply to $tree${made_from:+ (made from $made_from)}."
        echo "deps: patch reported:"
        printf '%s\n' "$report" | while IFS= read -r line; do echo "    $line"; done
        echo "deps: update $name for this tree, then run scripts/deps.sh again."
      } >&2
      return 1
    fi
    patch -d "$tree" -p1 --forward --batch --fuzz=0 --quiet --no-backup-if-mismatch < "$p" >/dev/null
    echo "$record" >> "$tree/.quillow-patches"
  done
}

# Unpacks a release archive into TREE (its one top folder stripped), after checking the archive
# against its line in the checksum file. A missing line or a checksum that differs stops with a
# message naming the archive, and leaves TREE as it was; TREE is replaced only once the archive
# has unpacked whole.
# Usage: unpack_release ARCHIVE SHA256SUMS TREE
unpack_release() {
  local archive=$1 sums=$2 tree=$3
  local name expected actual staging
  name=$(basename "$archive")
  expected=$(awk -v name="$name" '$2 == name || $2 == "*" name { print $1; exit }' "$sums" 2>/dev/null)
  if [ -z "$expected" ]; then
    echo "deps: $sums records no checksum for $name; stopping." >&2
    return 1
  fi
  if [ ! -f "$archive" ]; then
    echo "deps: $archive is missing (it is part of the repository); stopping." >&2
    return 1
  fi
  actual=$(sha256sum < "$archive" | cut -d' ' -f1)
  if [ "$actual" != "$expected" ]; then
    echo "deps: $archive does not match its recorded SHA-256 (expected $expected, got $actual);" \
         "stopping." >&2
    return 1
  fi
  staging="$tree.unpacking"
  rm -rf "$staging"
  mkdir -p "$staging"
  # Unpacked files take the current time, so that a build sees every file of a new tree as changed.
  if ! tar -xf "$archive" -C "$staging" --strip-components=1 --no-same-owner --touch; then
    rm -rf "$staging"
    echo "deps: $archive could not be unpacked; stopping." >&2
    return 1
  fi
  rm -rf "$tree"
  mv "$staging" "$tree"
}
