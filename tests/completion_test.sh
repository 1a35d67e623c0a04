#!/usr/bin/env bash
# Drives the bash completion function as readline would, in a folder of awkward names, and checks
# what it offers: each name whole, one entry however many spaces or quotes it holds, .wav in any
# case, and the values of the options that take a word.
# Usage: completion_test.sh COMPLETION_FILE
set -uo pipefail
completion=$(realpath "$1")
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
touch "my take.wav" "it's here.WAV" 'a"quote.Wav' song.ktl SONG.KTL notes.txt other.mp3
mkdir "sub dir"
# compopt works only inside a completion readline started; here it is a no-op.
compopt() { :; }
# shellcheck source=/dev/null
source "$completion"
failures=0

# Offers for the words typed, the last one being completed; one a line, sorted.
offers() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _kutsel
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

expect() {
  local shows=$1 expected=$2
  shift 2
  local got
  got=$(offers "$@")
  if [ "$got" != "$expected" ]; then
    echo "FAILED: $shows: offered"
    printf '  [%s]\n' "$got"
    echo "  expected"
    printf '  [%s]\n' "$expected"
    failures=$((failures + 1))
  fi
}

expect "a name with a space is one entry" "my take.wav" kutsel my
expect "a quote and a space, .WAV" "it's here.WAV" kutsel "it"
expect "a double quote, .Wav" 'a"quote.Wav' kutsel 'a'
expect "wav and ktl files and folders, nothing else" "$(printf '%s\n' 'SONG.KTL' 'a"quote.Wav' "it's here.WAV" 'my take.wav' 'song.ktl' 'sub dir' | LC_ALL=C sort)" kutsel ""
expect "the cut list option takes ktl and txt files" "$(printf '%s\n' SONG.KTL notes.txt song.ktl 'sub dir' | LC_ALL=C sort)" kutsel -c ""
expect "the output option takes wav files" "$(printf '%s\n' 'a"quote.Wav' "it's here.WAV" 'my take.wav' 'sub dir' | LC_ALL=C sort)" kutsel -o ""
expect "--frames= as one word" "nearest" kutsel --frames=ne
expect "--frames= split at the =" "$(printf '%s\n' nearest truncate)" kutsel --frames =
expect "--frames= split at the =, a value begun" "truncate" kutsel --frames = tr
expect "options" "$(printf '%s\n' --quiet)" kutsel --qu
[ "$failures" -eq 0 ]
