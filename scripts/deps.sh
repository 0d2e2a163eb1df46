#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian 12 machine, unpacks the
# framework (JUCE 8.0.12, whose release archive the repository keeps in third_party/) and fetches
# the pinned Faust architecture headers from Debian 13 into third_party/. Safe to run again: each
# step is skipped when its result is present. The machine's own apt sources are read, never
# changed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tp="$root/third_party"
mkdir -p "$tp"

# shellcheck source=scripts/deps-lib.sh
. "$root/scripts/deps-lib.sh"

# The framework's release, as kept in third_party/ with its checksum in third_party/SHA256SUMS.
JUCE_ARCHIVE=juce-8.0.12.tar.xz

# The Debian revision of the Faust headers the project is made with. When it is no longer
# published, the newest revision of the same upstream version is taken instead. The variable
# lets a run ask for another revision.
FAUST_REVISION=${QUILLOW_FAUST_REVISION:-2.79.3+ds-2}

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

apt_packages=(
  build-essential g++ cmake pkg-config ninja-build xz-utils
  libgtest-dev libgmock-dev libbenchmark-dev valgrind clang-format
  libwebkit2gtk-4.1-dev libgtk-3-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
  libpng-dev libjpeg-dev zlib1g-dev libcurl4-openssl-dev libasound2-dev
  xvfb xauth xdotool x11-utils imagemagick
  nodejs npm chromium ardour python3
)

missing=()
for p in "${apt_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
# nodejs from another repository may already bring npm; don't fight it.
if command -v npm >/dev/null 2>&1; then
  missing=("${missing[@]/npm}")
fi
if command -v node >/dev/null 2>&1; then
  missing=("${missing[@]/nodejs}")
fi
read -r -a missing <<< "${missing[*]:-}"
if [ "${#missing[@]}" -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A private apt configuration that can see Debian 13's sources and packages without
# touching the machine's own apt sources. It uses the Debian mirror the machine already
# uses, and is only needed (and refreshed) when something has to be fetched.
apt_dir="$tp/apt"
private_apt_options "$apt_dir"
lists_fresh=""
refresh_private_lists() {
  [ -z "$lists_fresh" ] || return 0
  local codename="" mirror list files=()
  codename=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}") || true
  mapfile -t files < <(machine_apt_source_files)
  if ! mirror=$(debian_archive_uri "$codename" "${files[@]}"); then
    echo "deps: found no Debian archive in the machine's apt sources (${files[*]:-none})." >&2
    echo "deps: the set-up takes its Debian mirror from there: an entry of type deb with suite" \
         "${codename:-<release>} and component main (as on a standard Debian 12 install)." >&2
    exit 1
  fi
  local keys=/usr/share/keyrings/debian-archive-trixie-stable.gpg,/usr/share/keyrings/debian-archive-trixie-automatic.gpg
  list="deb [signed-by=$keys] $mirror trixie main
deb-src [signed-by=$keys] $mirror trixie main"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial"
  if [ "$(cat "$apt_dir/sources.list" 2>/dev/null)" != "$list" ]; then
    echo "$list" > "$apt_dir/sources.list"
    find "$apt_dir/lists" -maxdepth 1 -type f -delete
  fi
  echo "deps: Debian 13 package lists from $mirror"
  apt-get "${apt_opts[@]}" update -qq
  lists_fresh=1
}

# The framework from its release archive: checked against its recorded SHA-256, then unpacked.
juce_dir="$tp/juce"
juce_made_from="$JUCE_ARCHIVE $(grep -F "  $JUCE_ARCHIVE" "$tp/SHA256SUMS" 2>/dev/null | cut -d' ' -f1)"
# A tree that holds one of our patches since changed, folded into another, renamed or dropped is
# unpacked again, so that it holds exactly the current set; so is a tree made from anything else.
if ! tree_holds_only "$juce_dir" "$root"/scripts/juce-patches/*.patch; then
  echo "deps: $juce_dir holds framework patches that have changed since; unpacking it again"
  rm -f "$juce_dir/.quillow-ready"
fi
if [ "$(cat "$juce_dir/.quillow-ready" 2>/dev/null)" != "$juce_made_from" ]; then
  unpack_release "$tp/$JUCE_ARCHIVE" "$tp/SHA256SUMS" "$juce_dir" || exit 1
  echo "$juce_made_from" > "$juce_dir/.quillow-ready"
  # The framework's Debian source that earlier set-ups fetched is of no further use.
  rm -rf "$tp/juce-src" "$tp"/juce_*.orig.tar.*
fi
# Our own fixes to the framework tree, each one once.
apply_patches "$juce_dir" "$root"/scripts/juce-patches/*.patch

# The Faust architecture headers, from Debian's binary package.
faust_dir="$tp/faust"
if [ ! -f "$faust_dir/.quillow-ready" ]; then
  refresh_private_lists
  revision=$(resolve_revision binary faust-common "$FAUST_REVISION")
  rm -rf "$faust_dir" "$tp/faust-deb"
  mkdir -p "$tp/faust-deb"
  (cd "$tp/faust-deb" && apt-get "${apt_opts[@]}" download "faust-common=$revision")
  dpkg -x "$tp"/faust-deb/faust-common_*.deb "$tp/faust-deb/root"
  mkdir -p "$faust_dir"
  cp -r "$tp/faust-deb/root/usr/include/faust" "$faust_dir/"
  echo "faust-common $revision" > "$faust_dir/.quillow-ready"
fi

# The editor page's npm packages, pinned by page/package-lock.json.
page_dir="$root/page"
if [ -f "$page_dir/package-lock.json" ] && { [ ! -d "$page_dir/node_modules" ] || [ "$page_dir/package-lock.json" -nt "$page_dir/node_modules" ]; }; then
  (cd "$page_dir" && npm ci --no-audit --no-fund)
  touch "$page_dir/node_modules"
fi

echo "deps: ready"
