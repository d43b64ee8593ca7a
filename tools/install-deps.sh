#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, and nothing that is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

DEBIAN_PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config clang-format clang-tidy-14 ccache
  # fuzzing: clang with its sanitizer and libFuzzer runtimes
  clang-14 libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # WebKit's Russian catalogue for the web process (msgfmt, msgcat, msgunfmt)
  gettext
  # icons and their checks
  imagemagick librsvg2-bin icnsutils
  # browser tests
  chromium nodejs npm
  # whole-program tests: display, window manager, session bus, sandbox
  xvfb openbox xdotool x11-utils x11-apps dbus dbus-user-session libglib2.0-bin
  python3 python3-gi gir1.2-glib-2.0 openssl iproute2 util-linux procps
  # the whole-program tests run in Russian as well as in C.UTF-8
  locales
  # the Windows program: cross compiler, Wine to run its tests, pefile to read its resources
  g++-mingw-w64-x86-64-posix wine wine64 python3-pefile
  # the Windows installer
  nsis
  # the Debian package and its checks
  dpkg-dev file desktop-file-utils appstream lintian
)

missing=()
for pkg in "${DEBIAN_PACKAGES[@]}"; do
  # A tool already on PATH from elsewhere (for example Node.js) needs no package.
  case "$pkg" in
    nodejs) command -v node >/dev/null && continue ;;
    npm) command -v npm >/dev/null && continue ;;
  esac
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

if ((${#missing[@]})); then
  sudo=()
  ((EUID == 0)) || sudo=(sudo)
  echo "installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The Russian UTF-8 locale the whole-program tests run in (our users read Russian).
if ! locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; then
  sudo=()
  ((EUID == 0)) || sudo=(sudo)
  echo "generating the ru_RU.UTF-8 locale"
  "${sudo[@]}" sed -i 's/^# *\(ru_RU\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -qx 'ru_RU.UTF-8 UTF-8' /etc/locale.gen || echo 'ru_RU.UTF-8 UTF-8' | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
  "${sudo[@]}" locale-gen
fi

# npm packages come from the committed lock file only.
if [[ ! -d node_modules || package-lock.json -nt node_modules/.package-lock.json ]]; then
  npm ci --no-audit --no-fund
fi
