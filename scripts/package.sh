#!/usr/bin/env bash
# Makes the Debian package corvane_<version>_amd64.deb (in build-package/)
# from a release build installed under /usr: the program, the engine library
# and its header, the opening book, the menu entry, icons, AppStream
# metadata, the manual page and the copyright file. The dependencies come
# from dpkg-shlibdeps; lintian checks the result (errors fail the script,
# warnings are listed). Run as root on Debian 12, like install-deps.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --package
jobs=$(nproc)
out=build-package
stage=$out/root
rm -rf "$stage" "$out"/shlibdeps
mkdir -p "$out"

# Dates inside the package come from the last commit, so that the same
# commit packs the same files.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
maintainer=${CORVANE_MAINTAINER:-$(git log -1 --format='%an <%ae>' 2>/dev/null || echo "Corvane Checkers developers <root@localhost>")}

# Debian's hardening flags (stack protector, fortified calls, RELRO with
# immediate binding); the release build's -O3 comes after them and wins.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$out" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DCORVANE_TESTS=OFF -DCORVANE_BENCHMARKS=OFF "${launcher[@]}" \
      -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
      -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)" \
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
      -DCMAKE_SHARED_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build "$out" -j"$jobs"
DESTDIR="$PWD/$stage" cmake --install "$out" --strip
strip --remove-section=.comment --remove-section=.note "$stage"/usr/bin/corvane "$stage"/usr/lib/*/libcorvane_engine.so.*.*

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out"/CMakeCache.txt)
arch=$(dpkg --print-architecture)
docs=$stage/usr/share/doc/corvane

# Manual page and changelog compressed as Debian wants them; the copyright.
gzip -9n "$stage"/usr/share/man/man6/corvane.6
mkdir -p "$docs"
install -m 644 resources/package/copyright "$docs"/copyright
changelog_date=$(date -u -R -d "@$SOURCE_DATE_EPOCH")
printf 'corvane (%s) unstable; urgency=medium\n\n  * Release %s.\n\n -- %s  %s\n' \
       "$version" "$version" "$maintainer" "$changelog_date" | gzip -9n > "$docs"/changelog.gz

# Modes as a package should have them, whatever the umask was.
find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -exec chmod 644 {} +
chmod 755 "$stage"/usr/bin/corvane

# Dependencies of the program and the library, from their shared libraries.
mkdir -p "$out"/shlibdeps/debian
printf 'Source: corvane\n\nPackage: corvane\nArchitecture: any\n' > "$out"/shlibdeps/debian/control
binaries=("$PWD/$stage"/usr/bin/corvane "$PWD/$stage"/usr/lib/*/libcorvane_engine.so)
depends=$(cd "$out"/shlibdeps && dpkg-shlibdeps -O "${binaries[@]}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')

mkdir -p "$stage"/DEBIAN
installed_size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
cat > "$stage"/DEBIAN/control <<CONTROL
Package: corvane
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $installed_size
Depends: $depends
Section: misc
Priority: optional
Description: checkers (English draughts) program and engine
 Corvane Checkers plays 8x8 checkers against a person, analyses positions
 and games, and loads and saves games as PDN files, in a board window.
 .
 Its engine searches with several threads, evaluates with small neural
 nets and knows every endgame of up to four pieces. The same program has
 console tools for engine developers (benchmark, self-play, re-scoring of
 games, training data, opening books, distance-to-win files), and board
 programs can load the engine as a shared library.
CONTROL
(cd "$stage" && find usr -type f | LC_ALL=C sort | xargs md5sum) > "$stage"/DEBIAN/md5sums
chmod 644 "$stage"/DEBIAN/control "$stage"/DEBIAN/md5sums

# The library's SONAME for programs linked against it, and ldconfig's cache.
soname=$(objdump -p "$stage"/usr/lib/*/libcorvane_engine.so | sed -n 's/^ *SONAME *//p')
major=${soname##*.so.}
echo "${soname%%.so.*} $major corvane (>= $version)" > "$stage"/DEBIAN/shlibs
echo "activate-noawait ldconfig" > "$stage"/DEBIAN/triggers
chmod 644 "$stage"/DEBIAN/shlibs "$stage"/DEBIAN/triggers

deb=$out/corvane_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "Package: $deb ($(du -k "$deb" | cut -f1) kB, installed $installed_size kB)"
echo "Depends: $depends"

echo "lintian:"
lintian_out=$(lintian --info --display-info "$deb" 2>&1 || true)
echo "${lintian_out:-  (nothing to say)}"
if grep -q '^E:' <<<"$lintian_out"; then
  echo "lintian found errors" >&2
  exit 1
fi
