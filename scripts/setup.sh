#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the sample job need.
# Does nothing when they are all present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config lld
  libxml2-dev libzip-dev zlib1g-dev libmspack-dev
  libwxgtk3.2-dev
  # Unicode's grapheme clusters, where the launcher breaks a licence's long lines.
  libicu-dev
  googletest libgtest-dev libgmock-dev
  xvfb xauth xdotool imagemagick fonts-dejavu-core mupdf-tools unzip
  # A small face with Japanese and Chinese glyphs, for the launcher's screens in those languages.
  fonts-wqy-microhei
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
