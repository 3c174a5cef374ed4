#!/usr/bin/env bash
# Installs the package that scripts/package.sh made into a fresh Debian 12
# root, as on a new machine: debootstrap makes a minimal root from the
# configured Debian mirror, apt installs the .deb with the dependencies it
# names, and the installed program must answer --version, run a short bench
# and find its opening book; the menu entry and the AppStream metadata it
# installed must validate, and its MIME type must give *.pdn files to the
# menu entry. Run as root after scripts/package.sh.
#
#   bash scripts/package-test.sh [file.deb]
#
# The root is made once and kept as build-package/debian-root.tar; each run
# unpacks a fresh copy of it. Prints the time of each step.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --package-test
deb=${1:-$(ls -t build-package/corvane_*_"$(dpkg --print-architecture)".deb 2>/dev/null | head -1)}
if [ -z "$deb" ] || [ ! -f "$deb" ]; then
  echo "No package: run scripts/package.sh first" >&2
  exit 1
fi
deb=$(realpath "$deb")
suite=bookworm
mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
mirror=${mirror:-http://deb.debian.org/debian}
base=$PWD/build-package/debian-root.tar
root=$(mktemp -d /tmp/corvane-root.XXXXXX)
cleanup() {
  umount "$root/proc" 2>/dev/null || true
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT
step() { printf '\n== %s (%s)\n' "$1" "$(date -u +%H:%M:%S)"; }

if [ ! -f "$base" ]; then
  step "debootstrap $suite from $mirror"
  debootstrap --variant=minbase "$suite" "$root" "$mirror" > build-package/debootstrap.log
  tar -C "$root" -cf "$base" .
else
  step "fresh root from $base"
  tar -C "$root" -xf "$base"
fi

mount -t proc proc "$root/proc"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
step "apt-get install ./$(basename "$deb")"
chroot "$root" apt-get update -qq
chroot "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  "/tmp/$(basename "$deb")" > build-package/package-test-apt.log
chroot "$root" dpkg -s corvane | sed -n 's/^\(Version\|Depends\|Installed-Size\): /  \1: /p'

# A user's session: a home of its own, no display.
run() { chroot "$root" env -i HOME=/root PATH=/usr/bin:/bin LANG=C.UTF-8 sh -c "cd /root && $*"; }
step "corvane --version"
run corvane --version
step "corvane bench 4"
run corvane bench 4 | tee build-package/package-test-bench.txt
grep -q "^Opening Book : [1-9][0-9]* positions" build-package/package-test-bench.txt
grep -q "^Nodes searched : [1-9]" build-package/package-test-bench.txt
step "corvane without a display"
run corvane | head -1

step "desktop-file-validate"
desktop-file-validate "$root"/usr/share/applications/corvane.desktop && echo "  corvane.desktop: valid"
step "appstreamcli validate"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
step "the PDN file type"
# The package's MIME file, compiled as the desktop's database would be: a
# *.pdn file gets the type the menu entry opens.
type=application/x-portable-draughts-notation
grep -q "^MimeType=.*$type;" "$root"/usr/share/applications/corvane.desktop
grep -q "<mediatype>$type</mediatype>" "$root"/usr/share/metainfo/*.metainfo.xml
mime=$(mktemp -d)
mkdir -p "$mime/packages"
cp "$root"/usr/share/mime/packages/corvane.xml "$mime/packages/"
update-mime-database "$mime" > /dev/null 2>&1
grep -q "^50:$type:\*\.pdn$" "$mime/globs2"
echo "  *.pdn: $type, opened by corvane.desktop"
rm -rf "$mime"
step "done"
