#!/usr/bin/env bash
# Builds the Debian package dist/curvalon_<version>_<arch>.deb with debhelper (debian/) from the
# Release build in build/ (BUILD_DIR), building it first when needed. Prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
export BUILD_DIR=${BUILD_DIR:-build}
OUT_DIR=${OUT_DIR:-dist}
version=$(sed -n 's/^project(Curvalon VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
logged=$(dpkg-parsechangelog -S Version)
if [ "$version" != "$logged" ]; then
  echo "package.sh: CMakeLists.txt says version $version, debian/changelog's last entry $logged:" \
       "add an entry for $version (dch -v $version)" >&2
  exit 1
fi
dpkg-checkbuilddeps
mkdir -p "$OUT_DIR"
# Rules-Requires-Root: no, so no fakeroot: dpkg-deb gives the files to root itself.
DEB_DESTDIR=$(cd "$OUT_DIR" && pwd) debian/rules binary
# Leave nothing of the packaging run in the tree but the package.
rm -rf debian/curvalon debian/.debhelper debian/debhelper-build-stamp debian/files debian/*.substvars \
       debian/*.debhelper.log
echo "$OUT_DIR/curvalon_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).deb"
