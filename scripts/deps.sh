#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian 12 machine and
# fetches the pinned third-party sources (JUCE 8, Faust architecture headers) into
# third_party/. Safe to run again: each step is skipped when its result is present.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tp="$root/third_party"
mkdir -p "$tp"

JUCE_VERSION="8.0.6+ds-2"
FAUST_VERSION="2.79.3+ds-2"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

apt_packages=(
  build-essential g++ cmake pkg-config dpkg-dev ninja-build
  libgtest-dev libgmock-dev libbenchmark-dev valgrind
  libwebkit2gtk-4.1-dev libgtk-3-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev
  libpng-dev libjpeg-dev zlib1g-dev libcurl4-openssl-dev libasound2-dev
  xvfb xauth xdotool x11-utils imagemagick
  nodejs npm chromium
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
# touching the machine's own apt sources.
apt_dir="$tp/apt"
if [ ! -f "$apt_dir/sources.list" ]; then
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial"
  cat > "$apt_dir/sources.list" <<LIST
deb [signed-by=/usr/share/keyrings/debian-archive-trixie-stable.gpg,/usr/share/keyrings/debian-archive-trixie-automatic.gpg] http://deb.debian.org/debian trixie main
deb-src [signed-by=/usr/share/keyrings/debian-archive-trixie-stable.gpg,/usr/share/keyrings/debian-archive-trixie-automatic.gpg] http://deb.debian.org/debian trixie main
LIST
fi
apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache::Archives=$apt_dir/archives"
          -o APT::Get::List-Cleanup=0 -o Debug::NoLocking=1)
need_lists() { [ -z "$(ls "$apt_dir/lists" 2>/dev/null | grep -v partial | grep -v lock)" ]; }

juce_dir="$tp/juce"
if [ ! -f "$juce_dir/.quillow-ready" ]; then
  need_lists && apt-get "${apt_opts[@]}" update -qq
  rm -rf "$tp/juce-src" "$juce_dir"
  mkdir -p "$tp/juce-src"
  (cd "$tp/juce-src" && apt-get "${apt_opts[@]}" source --download-only "juce=$JUCE_VERSION")
  (cd "$tp/juce-src" && dpkg-source -x juce_*.dsc "$juce_dir" >/dev/null)
  touch "$juce_dir/.quillow-ready"
fi
# Our own fixes to the framework tree, applied on top of Debian's series; each one once. A patch
# whose change the tree already holds (applied under earlier names, before patches were folded
# together) is only recorded.
for p in "$root"/scripts/juce-patches/*.patch; do
  [ -e "$p" ] || continue
  name=$(basename "$p")
  grep -qxF "$name" "$juce_dir/.quillow-patches" 2>/dev/null && continue
  if patch -d "$juce_dir" -p1 -R --dry-run --force --quiet < "$p" >/dev/null 2>&1; then
    echo "deps: $name is already in the framework tree"
  elif ! patch -d "$juce_dir" -p1 --forward --quiet < "$p"; then
    echo "deps: framework patch $name does not apply to $juce_dir" >&2
    exit 1
  fi
  echo "$name" >> "$juce_dir/.quillow-patches"
done

faust_dir="$tp/faust"
if [ ! -f "$faust_dir/.quillow-ready" ]; then
  need_lists && apt-get "${apt_opts[@]}" update -qq
  rm -rf "$faust_dir" "$tp/faust-deb"
  mkdir -p "$tp/faust-deb"
  (cd "$tp/faust-deb" && apt-get "${apt_opts[@]}" download "faust-common=$FAUST_VERSION")
  dpkg -x "$tp"/faust-deb/faust-common_*.deb "$tp/faust-deb/root"
  mkdir -p "$faust_dir"
  cp -r "$tp/faust-deb/root/usr/include/faust" "$faust_dir/"
  touch "$faust_dir/.quillow-ready"
fi

# The editor page's npm packages, pinned by page/package-lock.json.
page_dir="$root/page"
if [ -f "$page_dir/package-lock.json" ] && { [ ! -d "$page_dir/node_modules" ] || [ "$page_dir/package-lock.json" -nt "$page_dir/node_modules" ]; }; then
  (cd "$page_dir" && npm ci --no-audit --no-fund)
  touch "$page_dir/node_modules"
fi

echo "deps: ready"
