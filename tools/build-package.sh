#!/usr/bin/env bash
# Builds the Debian package (`make package`) in build/package: a release build of the program that
# records it was packaged as a deb. Prints the package's path as the last line.
set -euo pipefail
cd "$(dirname "$0")/.."

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake --preset package "${launcher[@]}" >&2
cmake --build --preset package >&2
# CPack names the file after the package, version and architecture; there is exactly one.
shopt -s nullglob
packages=(build/package/*.deb)
if ((${#packages[@]} != 1)); then
  echo "expected one .deb in build/package, found ${#packages[@]}" >&2
  exit 1
fi
realpath "${packages[0]}"
