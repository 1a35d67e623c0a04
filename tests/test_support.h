// Helpers shared by the tests: WAVE fixtures built from fields, temporary directories,
// running the built program, and an independent Shift_JIS encoder. What depends on the system
// (directories, processes, the encoder) is in test_support_posix.cpp and test_support_win32.cpp.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using Bytes = std::string;

// The fields of a fixture header; defaults give a canonical 16-byte PCM format chunk.
struct sFixtureFormat {
  std::uint32_t fmtSize = 16;
  std::uint16_t formatTag = 1;
  std::uint16_t channels = 2;
  std::uint32_t sampleRate = 100;
  std::uint32_t byteRate = 400;
  std::uint16_t blockAlign = 4;
  std::uint16_t bitsPerSample = 16;
  Bytes extra;                    // written after the fixed fields
  std::uint32_t dataSize = 0;     // declared data size
  bool dataSizeFromAudio = true;  // declare the audio's own length instead of dataSize
};

// A fixture format whose chunk holds these extra bytes after the fixed fields, its fmtSize
// counting them; the other fields are the defaults until set.
sFixtureFormat WithExtra(std::uint16_t formatTag, const Bytes& extra);

Bytes Le32(std::uint32_t value);
Bytes Le16(std::uint16_t value);

// The little-endian 32-bit value at offset in bytes.
std::uint32_t Le32At(const Bytes& bytes, std::size_t offset);

// "RIFF" size "WAVE" "fmt " fields extra "data" size, followed by audio.
Bytes MakeWave(const sFixtureFormat& format, const Bytes& audio);

// The header the tool must write for this format and a data chunk of dataBytes.
Bytes ExpectedHeader(const sFixtureFormat& format, std::uint32_t dataBytes);

// The SubFormat GUID {code}-0000-0010-8000-00AA00389B71 of WAVE_FORMAT_EXTENSIBLE.
Bytes StandardSubFormat(std::uint16_t code);

// An extensible format chunk's extra bytes: cbSize 22, valid bits, a stereo mask, the GUID.
Bytes ExtensibleExtra(std::uint16_t validBits, const Bytes& subFormat);

// Distinct bytes 0, 1, 2, ... (mod 251) so that misplaced slices show.
Bytes CountingBytes(std::size_t count);

// A read-only stream that gives the bytes and then fails with EIO instead of ending, the way a
// bad disk or a dropped network share does; null where the C library cannot make one.
std::FILE* StreamFailingAfter(const Bytes& bytes);

Bytes ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const Bytes& bytes);
bool PathExists(const std::string& path);

// Creates one directory; throws when it cannot.
void MakeDirectory(const std::string& path);

// A fresh directory under the system's temporary directory, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The bounds of every child run in the tests, so that a regression fails its test instead of
// filling the disk or stopping the suite: a child still running after `seconds` (of wall time,
// and on POSIX of CPU time too) is killed and fails the test, and no file it writes can grow
// past fileBytes (on POSIX it gets EFBIG, or SIGXFSZ where it does not ignore that).
struct sChildLimits {
  int seconds = 60;
  std::uint64_t fileBytes = std::uint64_t{64} << 20;
};

struct sRunResult {
  int exitCode = -1;
  Bytes out;  // standard output
  Bytes err;  // standard error, which must stay empty
};

// Runs the built kutsel in dir with the given shell-quoted arguments and stdin at end of file,
// within the limits. On Windows the arguments are command-line text, which has double quotes and
// no shell.
sRunResult RunKutsel(const TempDir& dir, const std::string& arguments,
                     const sChildLimits& limits = sChildLimits());

// True when standard error holds only what a run adds there: detail lines, "kutsel: FILE: REASON",
// and notes on the cut list song.ktl.
bool OnlyDetailLines(const Bytes& err);

// Runs a shell command within the limits; returns its exit status, -1 when a signal ended it
// (127, as for a missing command, where the system has no POSIX shell).
int RunShell(const std::string& command, const sChildLimits& limits = sChildLimits());

// True when the command is on PATH.
bool HaveCommand(const std::string& name);

// UTF-8 text as Shift_JIS (code page 932) bytes, by the C library's iconv.
Bytes Sjis(const std::string& utf8);

// Shift_JIS bytes as UTF-8 text, by the same encoder.
std::string Utf8FromSjis(const Bytes& sjis);

// The text in UTF-16 with a byte order mark, each unit in the given byte order (Notepad's
// "Unicode" is little-endian).
Bytes Utf16WithMark(const std::u16string& text, bool bigEndian = false);

// One message line as the program prints it: the text's Shift_JIS bytes and a line feed.
Bytes Line(const char* utf8);

// A 6-second 100 Hz stereo 16-bit song for end-to-end runs: 400 bytes a second.
struct sSong {
  sFixtureFormat format;
  Bytes audio = CountingBytes(2400);
  Bytes Wave() const { return MakeWave(format, audio); }
  // The output for the one span from..to, in whole seconds or other multiples of 1/400 s.
  Bytes Spliced(double from, double to) const;
  // The output whose audio is body, under the song's header.
  Bytes Output(const Bytes& body) const;
  // The song's frames first..last (100 a second, 4 bytes each).
  Bytes Frames(std::size_t first, std::size_t last) const;
  // The song with the chunks after its audio, or between its fmt and data chunks.
  Bytes WithChunks(const Bytes& chunks, bool beforeData = false) const;
};

// Message lines as the program writes them into a file or a pipe: each line's Shift_JIS bytes
// and a line feed.
Bytes SjisLines(const std::vector<std::string>& lines);

// A chunk of the id (four characters) holding the body, and its pad byte after an odd size.
Bytes RiffChunk(const char* id, const Bytes& body);

// A RIFF WAVE file of the chunks that follow "WAVE", its RIFF size theirs.
Bytes RiffWaveOf(const Bytes& chunks);

// The lines of a text such as a trace, without their line feeds; a last line without one too.
std::vector<std::string> TextLines(const Bytes& text);

// Lines of text joined with line feeds, each ended by one, as the program prints them.
Bytes Lines(const std::vector<Bytes>& lines);

// Console output compared byte for byte; a mismatch shows both sides as the Japanese text the
// Shift_JIS bytes read as, not as escapes.
testing::AssertionResult SameConsoleText(const char* actualExpression,
                                         const char* expectedExpression, const Bytes& actual,
                                         const Bytes& expected);
#define EXPECT_CONSOLE_EQ(actual, expected) EXPECT_PRED_FORMAT2(SameConsoleText, actual, expected)

// The usage rows as UTF-8 text, as the program must show them.
extern const std::vector<const char*> kExpectedUsageRows;

// What --help prints after the usage rows, as UTF-8 text.
extern const std::vector<const char*> kExpectedOptionRows;

// The prompt line every run ends with.
Bytes PromptLine();
