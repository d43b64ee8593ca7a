#!/usr/bin/env bash
# Checks of the Debian package (registered in CTest as package.*; run as root, as CI does):
#
#   check_package.sh build                   build it (tools/build-package.sh)
#   check_package.sh validate                its desktop entry, metainfo, files and dependencies
#   check_package.sh lint                    lintian reports no error
#   check_package.sh install CACHE ARTIFACTS install into a scratch root, start the installed
#                                            program in the e2e sandbox, remove it again
set -euo pipefail
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
# The identity, as CMake read it from config/identity.hpp.
IDENTIFIER=${VESKARO_APP_IDENTIFIER:?set by CTest from config/identity.hpp}
VERSION=${VESKARO_APP_VERSION:?set by CTest from config/identity.hpp}
NAME=${VESKARO_PACKAGE_NAME:?set by CTest from config/identity.hpp}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

the_package() {
  shopt -s nullglob
  local packages=("$SOURCE"/build/package/*.deb)
  ((${#packages[@]} == 1)) || fail "no single package in build/package (run package.build first)"
  echo "${packages[0]}"
}

# A folder removed when the script ends, however it ends.
scratch=""
cleanup() { [[ -z "$scratch" ]] || rm -rf -- "$scratch"; }
trap cleanup EXIT
make_scratch() { scratch=$(mktemp -d "${TMPDIR:-/tmp}/veskaro-package.XXXXXX"); }

validate() {
  local deb tree
  deb=$(the_package)
  make_scratch
  tree="$scratch/tree"
  dpkg-deb -x "$deb" "$tree"
  for path in usr/bin/$NAME \
    usr/share/applications/$IDENTIFIER.desktop \
    usr/share/metainfo/$IDENTIFIER.metainfo.xml \
    usr/share/icons/hicolor/16x16/apps/$IDENTIFIER.png \
    usr/share/icons/hicolor/24x24/apps/$IDENTIFIER.png \
    usr/share/icons/hicolor/32x32/apps/$IDENTIFIER.png \
    usr/share/icons/hicolor/48x48/apps/$IDENTIFIER.png \
    usr/share/icons/hicolor/64x64/apps/$IDENTIFIER.png \
    usr/share/icons/hicolor/128x128/apps/$IDENTIFIER.png \
    usr/share/icons/hicolor/256x256/apps/$IDENTIFIER.png \
    usr/share/icons/hicolor/scalable/apps/$IDENTIFIER.svg; do
    [[ -f "$tree/$path" ]] || fail "the package has no /$path"
  done
  # The GTK backend the program loads: one copy, in a private folder of the package's own.
  local modules
  modules=$(cd "$tree" && find usr/lib -path "*/$NAME/libveskaro-backend-gtk.so" -type f)
  [[ $(wc -w <<<"$modules") == 1 ]] || fail "the package has no single GTK backend module: $modules"
  # Each PNG is as large as the folder it sits in says.
  for size in 16 24 32 48 64 128 256; do
    local got
    got=$(identify -format '%wx%h' "$tree/usr/share/icons/hicolor/${size}x${size}/apps/$IDENTIFIER.png")
    [[ "$got" == "${size}x${size}" ]] || fail "the ${size}x${size} icon is $got"
  done
  desktop-file-validate "$tree/usr/share/applications/$IDENTIFIER.desktop"
  appstreamcli validate --no-net --explain "$tree/usr/share/metainfo/$IDENTIFIER.metainfo.xml"
  local entry="$tree/usr/share/applications/$IDENTIFIER.desktop"
  grep -qx "Name=Veskaro" "$entry" || fail "the desktop entry's Name is not Veskaro"
  grep -qx "Icon=$IDENTIFIER" "$entry" || fail "the desktop entry's Icon is not $IDENTIFIER"
  grep -qx "Exec=$NAME" "$entry" || fail "the desktop entry does not start $NAME"
  # Menus find it by these words, and describe it as what it is on this desktop.
  grep -qx "Keywords=Veskaro;web;site;" "$entry" || fail "the desktop entry has no Keywords"
  grep -qx "Keywords\[ru\]=Veskaro;Вескаро;сайт;" "$entry" || fail "the desktop entry has no Russian Keywords"
  grep -qx "Comment\[ru\]=Сайт Veskaro в отдельном окне" "$entry" ||
    fail "the desktop entry's Russian Comment is not the Linux one"
  ! grep -q "^Comment.*Windows" "$entry" || fail "the desktop entry's Comment speaks of other systems"
  [[ "$(dpkg-deb -f "$deb" Recommends)" == "hunspell-ru, hunspell-en-us" ]] ||
    fail "the package does not recommend the Russian and English dictionaries"
  grep -q "<release version=\"$VERSION\"" "$tree/usr/share/metainfo/$IDENTIFIER.metainfo.xml" ||
    fail "the metainfo names no release $VERSION"
  # The dependencies are the shared libraries the program links, as dpkg-shlibdeps found them.
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "Depends: $depends"
  for library in libc6 libgtk-3-0 libwebkit2gtk-4.1-0 libglib2.0-0 libstdc++6; do
    [[ ",$depends" == *", $library "* || ",$depends" == *",$library "* ]] ||
      fail "Depends lacks $library"
  done
  [[ "$(dpkg-deb -f "$deb" Version)" == "$VERSION" ]] || fail "the package's version is not $VERSION"
  echo "package.validate: ok"
}

lint() {
  local deb
  deb=$(the_package)
  # Warnings that stay are explained in packaging/README.md.
  lintian --fail-on error --info "$deb"
  echo "package.lint: ok"
}

install_and_remove() {
  local cache=$1 artifacts=$2 deb root
  if ((EUID != 0)); then
    echo "package.install: skipped, installing into a scratch root needs root" >&2
    exit 77
  fi
  deb=$(the_package)
  make_scratch
  root="$scratch/root"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
  # The scratch root's own package database is empty: its libraries are the host's, so the
  # dependencies are not checked here (package.validate checks the Depends line).
  local dpkg=(dpkg --root="$root" --force-depends --force-script-chrootless)
  "${dpkg[@]}" --install "$deb"
  [[ "$(dpkg-query --root="$root" -W -f='${Status}' $NAME)" == "install ok installed" ]] ||
    fail "the package is not installed in the scratch root"
  # The installed copy starts from its installed path and says it came from a deb.
  "$SOURCE/tests/e2e/sandbox.sh" --cache "$cache" -- /usr/bin/python3 "$SOURCE/tests/e2e/run_tests.py" \
    --suite installed --exe "$root/usr/bin/$NAME" --app-version "$VERSION" \
    --app-identifier "$IDENTIFIER" --artifacts "$artifacts"
  "${dpkg[@]}" --purge $NAME
  # Nothing of the package is left; only the package database remains.
  local left
  left=$(cd "$root" && find . -mindepth 1 -not -path './var' -not -path './var/lib' \
    -not -path './var/lib/dpkg' -not -path './var/lib/dpkg/*')
  [[ -z "$left" ]] || fail "removing the package left: $left"
  echo "package.install: ok"
}

case "${1:-}" in
  build) "$SOURCE/tools/build-package.sh" ;;
  validate) validate ;;
  lint) lint ;;
  install) install_and_remove "$2" "$3" ;;
  *) fail "usage: $0 build|validate|lint|install CACHE ARTIFACTS" ;;
esac
