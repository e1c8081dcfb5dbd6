#!/usr/bin/env bash
# Installs the Debian packages Brennic needs that are missing.
#   scripts/deps.sh build   - to build and run the sandbox
#   scripts/deps.sh test    - also the test tools (GoogleTest, Xvfb, xdotool, clang ...)
# Runs apt-get as root, otherwise through sudo; says what it could not install.
set -u
want=(g++ cmake make pkg-config freeglut3-dev libglu1-mesa-dev libgl-dev libx11-dev
      libgl1-mesa-dri libpng-dev)
if [ "${1:-build}" = test ]; then
  want+=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool x11-apps x11-utils
         imagemagick clang-14 libclang-rt-14-dev)
fi

missing=()
for pkg in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "deps: not root and no sudo; please install: ${missing[*]}" >&2
  exit 1
fi

echo "deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q >/dev/null ||
  echo "deps: apt-get update failed; trying the package lists already there" >&2
if ! "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null; then
  # Try one by one, so the message names exactly what is unavailable.
  failed=()
  for pkg in "${missing[@]}"; do
    "${as_root[@]}" apt-get install -y -q --no-install-recommends "$pkg" >/dev/null 2>&1 ||
      failed+=("$pkg")
  done
  if [ ${#failed[@]} -gt 0 ]; then
    echo "deps: could not install: ${failed[*]}" >&2
    exit 1
  fi
fi
