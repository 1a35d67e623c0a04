#!/usr/bin/env bash
# Builds the Debian package from the build tree, then either unpacks it into a temporary root
# and runs the installed program on the shipped example, or (with --lintian) has Debian's own
# checker look at it and fails on any error, warning or info tag.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR [--lintian]
set -euo pipefail
# The checks below compare the Japanese texts, which a LANGUAGE asking for English would change.
unset LANGUAGE
build=$1
source=$2
mode=${3:-}
if ! command -v dpkg-deb >/dev/null; then echo "dpkg-deb is not installed: skipped"; exit 77; fi
if [ "$mode" = --lintian ] && ! command -v lintian >/dev/null; then
  echo "lintian is not installed: skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null)
deb=$(ls "$work"/out/kutsel_*.deb)

if [ "$mode" = --lintian ]; then
  # Whether warnings change lintian's exit status differs between versions, so its tags are read.
  lintian --display-info "$deb" > "$work/lintian" 2>&1 || true
  if grep -E '^[EWI]: ' "$work/lintian"; then exit 1; fi
  echo "lintian reports no error, no warning and no info tag"
  exit 0
fi

expected='./usr/bin/kutsel
./usr/share/bash-completion/completions/kutsel
./usr/share/doc/kutsel/changelog.gz
./usr/share/doc/kutsel/copyright
./usr/share/man/man1/kutsel.1.gz'
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort)
[ "$files" = "$expected" ] || { echo "package files differ:"; dpkg-deb -c "$deb"; exit 1; }
dpkg -x "$deb" "$work/root"

cp "$source/examples/song.wav" "$source/examples/song.ktl" "$work/"
(cd "$work" && LC_ALL=C "$work/root/usr/bin/kutsel" song.wav < /dev/null > "$work/stdout")
cmp "$work/song_kt.wav" <(cd "$work" && mkdir -p ref && cp song.wav song.ktl ref/ &&
  cd ref && "$build/kutsel" song.wav < /dev/null > /dev/null && cat song_kt.wav)
tail -n 2 "$work/stdout" | head -n 1 | iconv -f CP932 -t UTF-8 | grep -qx 'wav切り貼りが終了しました。'
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$work/root/usr/share/man/man1/kutsel.1.gz" > /dev/null

# The package, the program and the changelog's newest entry name one version.
version=$(dpkg-deb -f "$deb" Version)
[ "$("$work/root/usr/bin/kutsel" --version | head -n 1)" = "kutsel $version" ] ||
  { echo "kutsel --version does not say $version"; exit 1; }
gzip -dc "$work/root/usr/share/doc/kutsel/changelog.gz" | head -n 1 |
  grep -q "^kutsel ($version) " || { echo "changelog's newest entry is not $version"; exit 1; }
echo "package installs and runs"
