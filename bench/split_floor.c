/* The floor of a durable split: the least any program can do to leave N files of a WAVE's
 * pieces under their names, durable, as a set. Each piece is written under a temporary name
 * (the same bytes kutsel writes: a 44-byte plain header and the piece's audio), then one
 * syncfs makes them all durable, then each is renamed onto its name, then the folder is synced
 * once. No locks, no checks beyond the calls' own results.
 * Usage: split_floor INPUT.wav OUT_DIR PIECE_FRAMES   (the input a plain 44-byte header)
 * Build: cc -O2 -o split_floor bench/split_floor.c */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static void put32(unsigned char *at, uint32_t v) {
  at[0] = v & 0xFF; at[1] = (v >> 8) & 0xFF; at[2] = (v >> 16) & 0xFF; at[3] = v >> 24;
}

static void die(const char *what) { perror(what); exit(1); }

int main(int argc, char **argv) {
  if (argc != 4) { fprintf(stderr, "usage: split_floor INPUT.wav OUT_DIR PIECE_FRAMES\n"); return 2; }
  const int in = open(argv[1], O_RDONLY);
  if (in < 0) die(argv[1]);
  unsigned char header[44];
  if (pread(in, header, 44, 0) != 44) die("header");
  const unsigned block = header[32] | header[33] << 8;
  struct stat info;
  if (fstat(in, &info) != 0) die("fstat");
  const int64_t audio = info.st_size - 44;
  const int64_t pieceBytes = (int64_t)atoll(argv[3]) * block;
  const int64_t pieces = (audio + pieceBytes - 1) / pieceBytes;
  int width = 3;
  for (int64_t n = pieces; n >= 1000; n /= 10) ++width;
  unsigned char *buffer = malloc(44 + pieceBytes);
  const int dir = open(argv[2], O_RDONLY | O_DIRECTORY);
  if (buffer == NULL || dir < 0) die("setup");
  char name[4096], temporary[4096];
  for (int64_t i = 0; i < pieces; ++i) {
    const int64_t count = audio - i * pieceBytes < pieceBytes ? audio - i * pieceBytes : pieceBytes;
    memcpy(buffer, header, 44);
    put32(buffer + 4, (uint32_t)(36 + count));
    put32(buffer + 40, (uint32_t)count);
    if (pread(in, buffer + 44, count, 44 + i * pieceBytes) != count) die("read");
    snprintf(temporary, sizeof temporary, "%s/song_kt_%0*lld.wav.tmp", argv[2], width, (long long)i + 1);
    const int out = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) die(temporary);
    if (write(out, buffer, 44 + count) != 44 + count) die("write");
    if (close(out) != 0) die("close");
  }
  if (syncfs(dir) != 0) die("syncfs");
  for (int64_t i = 0; i < pieces; ++i) {
    snprintf(temporary, sizeof temporary, "%s/song_kt_%0*lld.wav.tmp", argv[2], width, (long long)i + 1);
    snprintf(name, sizeof name, "%s/song_kt_%0*lld.wav", argv[2], width, (long long)i + 1);
    if (rename(temporary, name) != 0) die(name);
  }
  if (fsync(dir) != 0) die("fsync");
  return 0;
}
