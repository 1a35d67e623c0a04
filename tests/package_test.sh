#!/usr/bin/env bash
# Builds the Debian package from the build tree, unpacks it into a temporary root and runs the
# installed program on the shipped example. Usage: package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
if ! command -v dpkg-deb >/dev/null; then echo "dpkg-deb is not installed: skipped"; exit 77; fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null)
deb=$(ls "$work"/out/kutsel_*.deb)
dpkg-deb -c "$deb" | awk '{ print $NF }' | grep -E '^\./usr/(bin/kutsel|share/man/man1/kutsel\.1)$' |
  sort > "$work/files"
[ "$(wc -l < "$work/files")" = 2 ] || { echo "package lacks its files:"; dpkg-deb -c "$deb"; exit 1; }
dpkg -x "$deb" "$work/root"

cp "$source/examples/song.wav" "$source/examples/song.ktl" "$work/"
(cd "$work" && "$work/root/usr/bin/kutsel" song.wav < /dev/null > "$work/stdout")
cmp "$work/song_kt.wav" <(cd "$work" && mkdir -p ref && cp song.wav song.ktl ref/ &&
  cd ref && "$build/kutsel" song.wav < /dev/null > /dev/null && cat song_kt.wav)
tail -n 2 "$work/stdout" | head -n 1 | iconv -f CP932 -t UTF-8 | grep -qx 'wav切り貼りが終了しました。'
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$work/root/usr/share/man/man1/kutsel.1" > /dev/null
echo "package installs and runs"
