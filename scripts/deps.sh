#!/usr/bin/env bash
# Installs the Debian packages Brennic needs that are missing.
#   scripts/deps.sh build   - to build and run the sandbox
#   scripts/deps.sh deb     - also the Debian packaging tools (make deb)
#   scripts/deps.sh test    - also the test tools (GoogleTest, Xvfb, xdotool, clang,
#                             the package checkers ...)
# Runs apt-get as root, otherwise through sudo, and shows its progress; says
# so, with the command to run, when it cannot become root.
set -u
want=(g++ cmake make pkg-config freeglut3-dev libglu1-mesa-dev libgl-dev libx11-dev libimgui-dev
      libgl1-mesa-dri libpng-dev)
if [ "${1:-build}" = deb ] || [ "${1:-build}" = test ]; then
  # CPack's dependency list comes from dpkg-shlibdeps and needs file(1).
  want+=(dpkg-dev file)
fi
if [ "${1:-build}" = test ]; then
  want+=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xdotool x11-apps x11-utils
         imagemagick clang-14 libclang-rt-14-dev)
  # The package test: desktop entry, manual page and package checkers.
  want+=(desktop-file-utils man-db groff-base lintian)
fi

missing=()
for pkg in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "deps: missing Debian packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1 && sudo -v; then
  # sudo -v asks for the password once, here, rather than in the middle of apt.
  as_root=(sudo)
else
  how="there is no sudo"
  command -v sudo >/dev/null 2>&1 && how="sudo refused this user"
  echo "deps: installing them needs root, and $how. As root, run:" >&2
  echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
echo "deps: apt-get update"
"${as_root[@]}" apt-get update -q ||
  echo "deps: apt-get update failed; trying the package lists already there" >&2
echo "deps: apt-get install (the first run downloads some hundreds of MB)"
if ! "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then
  # Try one by one, so the message names exactly what is unavailable.
  failed=()
  for pkg in "${missing[@]}"; do
    "${as_root[@]}" apt-get install -y -q --no-install-recommends "$pkg" ||
      failed+=("$pkg")
  done
  if [ ${#failed[@]} -gt 0 ]; then
    echo "deps: could not install: ${failed[*]}" >&2
    exit 1
  fi
fi
