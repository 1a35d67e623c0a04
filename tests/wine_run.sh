#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix of its own, without a display and without
# Wine's diagnostics on standard error. The first run makes the prefix; runs that start at the
# same time wait for it. No file written under it can pass WINE_RUN_FILE_MIB MiB (default
# 1024; a lower limit inherited stays), so that a runaway write fails instead of filling the
# disk. Usage: wine_run.sh PREFIX_DIR PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs: the programs here need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# Unix names and arguments are UTF-8, whatever the caller's locale.
export LC_ALL=C.UTF-8
# Wine shows the C locale to Windows programs as an English display language; the tests compare
# the texts a Japanese Windows shows, unless a caller asks for a language itself.
export LANGUAGE=${LANGUAGE:-ja}
# bash counts ulimit -f in KiB. Wine's own largest file in a fresh prefix is about 30 MB.
file_kib=$((${WINE_RUN_FILE_MIB:-1024} * 1024))
current=$(ulimit -f)
if [ "$current" = unlimited ] || [ "$current" -gt "$file_kib" ]; then ulimit -f "$file_kib"; fi
# The wine64 package alone puts its loader only in /usr/lib/wine; the wine package adds "wine".
wine=$(command -v wine || command -v wine64 || command -v /usr/lib/wine/wine64)
mkdir -p "$(dirname "$prefix")"
(
  flock 9
  if [ ! -f "$prefix/.made" ]; then "$wine" wineboot -i >/dev/null 2>&1 && touch "$prefix/.made"; fi
) 9>"$prefix.lock"
exec "$wine" "$@"
