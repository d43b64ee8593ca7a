#!/usr/bin/env bash
# Builds the Debian package (`make package`) in build/package: the linux build's flags, recording
# that it was packaged as a deb. Only that one file differs from build/linux, so after a Linux
# build ccache serves every other object. Prints the package's path as the last line.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset package >&2
cmake --build --preset package >&2
# CPack names the file after the package, version and architecture; there is exactly one.
shopt -s nullglob
packages=(build/package/*.deb)
if ((${#packages[@]} != 1)); then
  echo "expected one .deb in build/package, found ${#packages[@]}" >&2
  exit 1
fi
realpath "${packages[0]}"
