#!/usr/bin/env bash
# The package stage: builds the Debian package from the Release build, installs it into this
# machine with apt-get, runs the installed programs from /usr/bin as a normal user and as root,
# checks the package with lintian and the desktop validators, purges it and checks that nothing
# of it is left. Needs root (it installs a package). Ends with one line,
# "package stage: PASSED" or "package stage: FAILED", and a non-zero status on failure.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
start=$(date +%s)
failures=()
fail() {
  failures+=("$1")
  echo "package stage: FAIL: $1" >&2
}
finish() {
  local took=$(($(date +%s) - start))
  if [ ${#failures[@]} -eq 0 ]; then
    echo "package stage: PASSED (${took} s)"
    exit 0
  fi
  echo "package stage: FAILED (${#failures[@]} problems, ${took} s): ${failures[*]}"
  exit 1
}

if [ "$(id -u)" -ne 0 ]; then
  fail "run as root: the stage installs and removes the package"
  finish
fi
bash scripts/deps.sh debhelper lintian desktop-file-utils appstream || { fail "packaging tools"; finish; }

deb=$(bash scripts/package.sh | tail -n 1) || { fail "scripts/package.sh"; finish; }
[ -f "$deb" ] || { fail "no package at $deb"; finish; }
echo "== $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
echo "== files"
dpkg-deb --contents "$deb" | awk '{print $6}'

echo "== lintian"
lintian --fail-on error --display-level '>=info' "$deb" || fail "lintian reports errors"

work=$(mktemp -d /tmp/curvalon-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"

# A clean start: an earlier copy of the package goes first.
if dpkg-query -W -f='${Status}' curvalon 2>/dev/null | grep -q "install ok installed"; then
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq curvalon >/dev/null
fi
echo "== apt-get install $deb"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$deb" || { fail "apt-get install"; finish; }
dpkg -L curvalon | sort >"$work/owned"
stamp=$work/stamp
touch "$stamp"
sleep 1

for f in /usr/bin/curvalon /usr/bin/curvalon-cli /usr/share/curvalon/examples/logistic/growth.crft \
         /usr/share/curvalon/Default.gft /usr/share/curvalon/Equation.txt /usr/share/curvalon/help/index.html \
         /usr/share/applications/curvalon.desktop /usr/share/metainfo/org.curvalon.Curvalon.metainfo.xml \
         /usr/share/mime/packages/curvalon.xml /usr/share/icons/hicolor/scalable/apps/curvalon.svg \
         /usr/share/icons/hicolor/48x48/apps/curvalon.png /usr/share/man/man1/curvalon.1.gz \
         /usr/share/man/man1/curvalon-cli.1.gz /usr/share/bash-completion/completions/curvalon-cli \
         /usr/share/doc/curvalon/copyright; do
  [ -e "$f" ] || fail "not installed: $f"
done

# Nothing installed refers to the source or build tree.
src=$(pwd)
while read -r path; do
  if [ -f "$path" ] && grep -q -F "$src" "$path"; then fail "$path refers to $src"; fi
done <"$work/owned"

# The installed programs as a normal user (nobody, with a home of its own) and as root, with a
# clean environment: no display, the user's configuration folder under that home.
user_home=$work/nobody
root_home=$work/root
mkdir -p "$user_home" "$root_home"
chown nobody "$user_home"
as_user() { runuser -u nobody -- env -i HOME="$user_home" PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"; }
as_root() { env -i HOME="$root_home" PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"; }
example=/usr/share/curvalon/examples/logistic/growth.crft

echo "== curvalon-cli run (installed, as nobody) against the build tree's"
as_user /usr/bin/curvalon-cli run "$example" --json >"$work/installed.json" 2>"$work/installed.err" ||
  fail "installed curvalon-cli run (status $?): $(cat "$work/installed.err")"
mkdir -p "$work/build-program"
CURVALON_PROGRAM_DIR=$work/build-program "$BUILD_DIR/cli/curvalon-cli" run examples/logistic/growth.crft --json \
  >"$work/build.json" 2>/dev/null || fail "build tree's curvalon-cli run"
coefficients() { sed -n 's/.*"coefficients":\(\[[^]]*\]\).*/\1/p' "$1"; }
if [ -z "$(coefficients "$work/installed.json")" ]; then
  fail "no coefficients from the installed curvalon-cli"
elif [ "$(coefficients "$work/installed.json")" != "$(coefficients "$work/build.json")" ]; then
  fail "the installed curvalon-cli's coefficients differ from the build tree's"
else
  echo "same coefficients: $(coefficients "$work/installed.json")"
fi
as_user /usr/bin/curvalon-cli --version

echo "== curvalon --export-chart (installed, as nobody, no display)"
as_user /usr/bin/curvalon --export-chart "$user_home/growth.png" "$example" ||
  fail "curvalon --export-chart (status $?)"
if [ "$(head -c 8 "$user_home/growth.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" != 89504e470d0a1a0a ]; then
  fail "no PNG image from curvalon --export-chart"
else
  echo "PNG written: $(stat -c %s "$user_home/growth.png") bytes"
fi

echo "== the user's configuration folder"
for home in "$user_home" "$root_home"; do
  [ "$home" = "$root_home" ] && as_root /usr/bin/curvalon-cli run "$example" >/dev/null 2>&1
  for f in Default.gft Equation.txt; do
    if ! cmp -s "$home/.config/curvalon/$f" "/usr/share/curvalon/$f"; then
      fail "$home/.config/curvalon/$f is not the shipped $f"
    fi
  done
  ls -l "$home/.config/curvalon"
done
written=$(find /usr -xdev -newer "$stamp" 2>/dev/null)
[ -z "$written" ] || fail "written under /usr: $written"
dpkg -V curvalon || fail "dpkg -V: the package's files changed"

echo "== validators"
desktop-file-validate /usr/share/applications/curvalon.desktop && echo "desktop-file-validate: no problems" ||
  fail "desktop-file-validate"
appstreamcli validate --no-net /usr/share/metainfo/org.curvalon.Curvalon.metainfo.xml ||
  fail "appstreamcli validate"
for page in curvalon curvalon-cli; do
  warnings=$(MANWIDTH=80 man --warnings -l "/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man --warnings $page: $warnings"
done

echo "== apt-get purge curvalon"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq curvalon >/dev/null || fail "apt-get purge"
while read -r path; do
  # Folders shared with other packages (/usr/share/man/man1 ...) stay; anything of ours must go.
  [ "$path" = "/." ] && continue
  if [ -e "$path" ] && ! dpkg -S "$path" >/dev/null 2>&1; then fail "left after purge: $path"; fi
done <"$work/owned"
finish
