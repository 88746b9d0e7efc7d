#!/bin/sh
# Takes docs/screenshot-menu.png: Curvalon's menu entry with its icon in an application launcher
# (rofi's drun mode, Debian package rofi) under Xvfb, from an installation into a scratch prefix.
# Usage: tools/menu_screenshot.sh [BUILD_DIR]   (default: build, built)
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
cat >"$prefix/shot.sh" <<'SHOT'
#!/bin/sh
rofi -show drun -show-icons -theme-str 'window {width: 520px;} listview {lines: 5;} element-icon {size: 32px;}' &
sleep 3
import -window root -crop 540x250+690+410 "$1"
kill $!
SHOT
chmod +x "$prefix/shot.sh"
XDG_DATA_DIRS="$prefix/share:/usr/share" PATH="$prefix/bin:$PATH" \
  xvfb-run -a -s "-screen 0 1920x1080x24" "$prefix/shot.sh" "$here/docs/screenshot-menu.png"
