#!/usr/bin/env bash
# Installs the Debian packages that are missing (run as root): the compiler
# and GoogleTest; Qt 6 Widgets for the board window (libgl-dev because Qt's
# CMake files look for the OpenGL headers), and Xvfb with xauth so that the
# window's screenshot test runs without a display; clang 14 with libFuzzer
# and its sanitizer libraries for the fuzz targets (scripts/fuzz.sh); the
# locales package and the de_DE.UTF-8 locale made from it, for the tests that
# read and write numbers under a locale whose decimal mark is a comma.
#
# With --training also what the nets' trainer and its tests need: PyTorch,
# NumPy, Dask distributed and Matplotlib, with OpenBLAS so that PyTorch's
# dense layers don't run on the reference BLAS.
#
# With --package what scripts/package.sh needs: Debian's packaging tools,
# lintian, rsvg-convert for the icons and the validators of the menu entry
# and the AppStream metadata; with --package-test also debootstrap, for
# scripts/package-test.sh.
#
# With --windows (optional, not needed by run.sh or test.sh) the MinGW-w64
# cross compiler and wine, for scripts/cross-windows.sh: the engine library
# as a Windows DLL, tested under wine. test.sh runs that script only when
# both are installed.
set -euo pipefail
packages=(g++ cmake make libgtest-dev libgmock-dev qt6-base-dev libgl-dev xvfb xauth clang-14 libclang-rt-14-dev locales)
for option in "$@"; do
  case "$option" in
    --training)
      packages+=(python3 python3-numpy python3-torch python3-distributed python3-matplotlib libopenblas0-pthread) ;;
    --package)
      packages+=(dpkg-dev lintian librsvg2-bin desktop-file-utils appstream man-db) ;;
    --package-test)
      packages+=(dpkg-dev lintian librsvg2-bin desktop-file-utils appstream man-db debootstrap shared-mime-info) ;;
    --windows)
      packages+=(g++-mingw-w64-x86-64-posix wine wine64) ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "Making the de_DE.UTF-8 locale"
  localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
