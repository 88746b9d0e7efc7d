#!/usr/bin/env bash
# Installs the Debian packages Curvalon needs to build, test and run; skips apt when all are present.
set -euo pipefail
PKGS=(cmake ninja-build g++ ccache pkg-config
      qt6-base-dev qt6-svg-dev qt6-translations-l10n libqcustomplot-dev libqcustomplot2.1-qt6 libgl-dev
      libzip-dev libpugixml-dev libexpat1-dev libfreexl-dev
      libgtest-dev libgmock-dev libbenchmark-dev
      fonts-noto-cjk xvfb xauth xdotool imagemagick
      parallel librsvg2-bin man-db dpkg-dev qt6-qpa-plugins bash-completion
      locales poppler-utils)
# Further packages a caller needs (tools/fuzz.sh: clang and its libFuzzer runtime; the package
# stage of scripts/test.sh: debhelper, lintian and the desktop validators).
PKGS+=("$@")
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# A locale with a decimal comma, for the test that the numbers written stay with the point.
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  echo "Generating the de_DE.UTF-8 locale"
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
