#include "splice/wave_header.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "splice/messages.h"
#include "test_support.h"

namespace {

struct sReadOutcome {
  StageResult ended;  // the message the run would end with, or none
  bool ok = false;
  Bytes printed;
  long position = -1;
  sWaveFormat format;
};

// Runs the reader on the bytes as a real file, capturing what it prints.
sReadOutcome ReadHeaderOf(const Bytes& bytes) {
  std::FILE* file = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  sReadOutcome outcome;
  testing::internal::CaptureStdout();
  outcome.ended = ReadWaveHeader(file, static_cast<std::int64_t>(bytes.size()), outcome.format);
  outcome.ok = !outcome.ended;
  outcome.printed = testing::internal::GetCapturedStdout();
  outcome.position = std::ftell(file);
  std::fclose(file);
  return outcome;
}

// A format chunk that claims fmtSize bytes whatever it holds.
sFixtureFormat WithFmtSize(std::uint32_t fmtSize) {
  sFixtureFormat f;
  f.fmtSize = fmtSize;
  return f;
}

}  // namespace

TEST(ReadWaveHeader, AcceptsFormatChunksItCopiesVerbatim) {
  sFixtureFormat floatFormat;
  floatFormat.formatTag = 3;
  floatFormat.bitsPerSample = 32;
  floatFormat.blockAlign = 8;
  const sFixtureFormat extensible =
      WithExtra(0xFFFE, Bytes("\x16\x00\x18\x00", 4) + Bytes(20, 'x'));
  struct {
    const char* shows;
    sFixtureFormat format;
  } cases[] = {
      {"canonical 16-byte format", sFixtureFormat{}},
      {"18-byte format with two extra bytes", WithExtra(1, Bytes("\x01\xFF", 2))},
      {"odd format size, no pad byte", WithExtra(1, Bytes("\x07", 1))},
      {"float format tag", floatFormat},
      {"extensible format tag", extensible},
  };
  for (const auto& c : cases) {
    const sReadOutcome r = ReadHeaderOf(MakeWave(c.format, "abcd"));
    ASSERT_TRUE(r.ok) << c.shows;
    EXPECT_CONSOLE_EQ(r.printed, "") << c.shows;
    EXPECT_EQ(r.position, 28 + static_cast<long>(c.format.fmtSize)) << c.shows;
    EXPECT_EQ(r.format.fmtSize, static_cast<std::int32_t>(c.format.fmtSize)) << c.shows;
    EXPECT_EQ(r.format.formatTag, c.format.formatTag) << c.shows;
    EXPECT_EQ(r.format.channels, c.format.channels) << c.shows;
    EXPECT_EQ(r.format.sampleRate, static_cast<std::int32_t>(c.format.sampleRate)) << c.shows;
    EXPECT_EQ(r.format.byteRate, c.format.byteRate) << c.shows;
    EXPECT_EQ(r.format.blockAlign, c.format.blockAlign) << c.shows;
    EXPECT_EQ(r.format.bitsPerSample, c.format.bitsPerSample) << c.shows;
    EXPECT_EQ(Bytes(r.format.extra.begin(), r.format.extra.end()), c.format.extra) << c.shows;
    EXPECT_EQ(r.format.declaredDataSize, 4u) << c.shows;
  }
}

TEST(ReadWaveHeader, DecodesSignedFieldsFromTheirBytes) {
  sFixtureFormat f;
  f.blockAlign = 0xFFFC;
  f.sampleRate = 0x80000000u;
  const sReadOutcome r = ReadHeaderOf(MakeWave(f, ""));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.format.blockAlign, -4);
  EXPECT_EQ(r.format.sampleRate, INT32_MIN);
}

TEST(ReadWaveHeader, BadTagsAndSizesGiveTheirMessage) {
  const Bytes good = MakeWave(sFixtureFormat{}, "abcd");
  auto replaced = [&](std::size_t at, const char* tag) { return Bytes(good).replace(at, 4, tag); };
  const Bytes list = "LIST" + Le32(4) + "INFO";
  Bytes listBeforeData = good;
  listBeforeData.insert(36, list);
  struct {
    const char* shows;
    Bytes bytes;
    eMessage message;
  } cases[] = {
      {"RIFX instead of RIFF", replaced(0, "RIFX"), kMsgFormatErrorRiff},
      {"lower-case riff", replaced(0, "riff"), kMsgFormatErrorRiff},
      {"WAVX instead of WAVE", replaced(8, "WAVX"), kMsgFormatErrorWave},
      {"fmt without its space", replaced(12, "fmt\0"), kMsgFormatErrorFmt},
      {"upper-case FMT", replaced(12, "FMT "), kMsgFormatErrorFmt},
      {"LIST chunk before data", listBeforeData, kMsgFormatErrorData},
      {"DATA in upper case", replaced(36, "DATA"), kMsgFormatErrorData},
      {"fmtSize 12 leaves no room for the fields", MakeWave(WithFmtSize(12), ""),
       kMsgFormatErrorFmt},
      {"fmtSize 0xFFFFFFFF is negative", MakeWave(WithFmtSize(0xFFFFFFFFu), ""),
       kMsgFormatErrorFmt},
      {"fmtSize of 2 GiB is no format chunk", MakeWave(WithFmtSize(0x7FFFFFFFu), Bytes(56, 'a')),
       kMsgFormatErrorFmt},
      {"fmtSize one past 1 MiB", MakeWave(WithFmtSize((1u << 20) + 1), Bytes(56, 'a')),
       kMsgFormatErrorFmt},
      {"fmtSize of 1 MiB in a short file", MakeWave(WithFmtSize(1u << 20), Bytes(56, 'a')),
       kMsgFormatErrorData},
      {"format chunk running past the end of the file", MakeWave(WithFmtSize(33), "12345678"),
       kMsgFormatErrorData},
  };
  for (const auto& c : cases) {
    const sReadOutcome r = ReadHeaderOf(c.bytes);
    EXPECT_EQ(r.ended, c.message) << c.shows;
    EXPECT_CONSOLE_EQ(r.printed, "") << c.shows;
  }
}

TEST(ReadWaveHeader, AFileEndingInsideTheHeaderFailsTheCheckItCannotComplete) {
  const Bytes header = MakeWave(WithExtra(1, "xy"), "");
  ASSERT_EQ(header.size(), 46u);
  for (std::size_t length = 0; length < header.size(); ++length) {
    eMessage expected = kMsgFormatErrorData;  // anything after "fmt " up to the data size
    if (length < 4)
      expected = kMsgFormatErrorRiff;
    else if (length < 12)
      expected = kMsgFormatErrorWave;
    else if (length < 16)
      expected = kMsgFormatErrorFmt;
    const sReadOutcome r = ReadHeaderOf(header.substr(0, length));
    EXPECT_EQ(r.ended, expected) << "cut after " << length << " bytes";
  }
}

TEST(ReadWaveHeader, AReadErrorInsideTheHeaderIsAReadFailureNotAFormatError) {
  const Bytes header = MakeWave(sFixtureFormat{}, "");
  for (std::size_t length : {0u, 3u, 4u, 13u, 20u, 30u, 37u, 42u}) {
    std::FILE* file = StreamFailingAfter(header.substr(0, length));
    if (file == nullptr) GTEST_SKIP() << "this C library cannot make a failing stream";
    sWaveFormat format;
    // The stream claims a file long enough for every field, so only the read error can stop it.
    EXPECT_EQ(ReadWaveHeader(file, 1 << 20, format), kMsgWavReadFailed)
        << "fails after " << length << " bytes";
    std::fclose(file);
  }
}

TEST(WriteWaveHeader, WritesTheFieldsWithTheNewSizes) {
  for (std::uint32_t fmtSize : {16u, 18u}) {
    const sFixtureFormat f = WithExtra(1, Bytes(fmtSize - 16, '\x5C'));
    sReadOutcome r = ReadHeaderOf(MakeWave(f, Bytes(12, 'a')));
    ASSERT_TRUE(r.ok);
    for (std::int64_t dataBytes : {std::int64_t{0}, std::int64_t{48}}) {
      Bytes written(static_cast<std::size_t>(WaveHeaderBytes(r.format)), '\0');
      WriteWaveHeader(reinterpret_cast<unsigned char*>(&written[0]), r.format, dataBytes);
      EXPECT_EQ(written, ExpectedHeader(f, static_cast<std::uint32_t>(dataBytes)))
          << "fmtSize " << fmtSize << ", dataBytes " << dataBytes;
    }
  }
}

TEST(WaveFormatRules, FormatCodeAndSilenceFromTheHeader) {
  auto fixture = [](std::uint16_t tag, std::uint16_t bits, const Bytes& extra) {
    sFixtureFormat f = WithExtra(tag, extra);
    f.bitsPerSample = bits;
    return f;
  };
  Bytes otherGuid = StandardSubFormat(1);
  otherGuid[15] = '\x72';
  struct {
    const char* shows;
    sFixtureFormat format;
    std::int32_t code;
    unsigned char silence;
    bool cutInFrames;  // false: in whole blocks
  } cases[] = {
      {"8-bit PCM is unsigned", fixture(1, 8, ""), 1, 0x80, true},
      {"4-bit PCM", fixture(1, 4, ""), 1, 0x80, true},
      {"16-bit PCM", fixture(1, 16, ""), 1, 0x00, true},
      {"float", fixture(3, 32, ""), 3, 0x00, true},
      {"8-bit float tag is not unsigned", fixture(3, 8, ""), 3, 0x00, true},
      {"mu-law", fixture(7, 8, Le16(0)), 7, 0xFF, true},
      {"A-law", fixture(6, 8, Le16(0)), 6, 0xD5, true},
      {"IMA ADPCM", fixture(0x11, 4, Le16(2) + Le16(1017)), 0x11, 0x00, false},
      {"extensible 8-bit PCM", fixture(0xFFFE, 8, ExtensibleExtra(8, StandardSubFormat(1))), 1,
       0x80, true},
      {"extensible 24-bit PCM", fixture(0xFFFE, 24, ExtensibleExtra(24, StandardSubFormat(1))), 1,
       0, true},
      {"extensible float", fixture(0xFFFE, 32, ExtensibleExtra(32, StandardSubFormat(3))), 3, 0x00,
       true},
      {"extensible mu-law", fixture(0xFFFE, 8, ExtensibleExtra(8, StandardSubFormat(7))), 7, 0xFF,
       true},
      {"extensible, other GUID", fixture(0xFFFE, 8, ExtensibleExtra(8, otherGuid)), kNoFormatCode,
       0x00, false},
      {"extensible, GUID cut short",
       fixture(0xFFFE, 8, ExtensibleExtra(8, StandardSubFormat(1).substr(0, 15))), kNoFormatCode,
       0x00, false},
      {"extensible tag in a 16-byte chunk", fixture(0xFFFE, 8, ""), kNoFormatCode, 0x00, false},
  };
  for (const auto& c : cases) {
    const sReadOutcome r = ReadHeaderOf(MakeWave(c.format, "abcd"));
    ASSERT_TRUE(r.ok) << c.shows;
    EXPECT_EQ(FormatCode(r.format), c.code) << c.shows;
    EXPECT_EQ(SilenceByte(r.format), c.silence) << c.shows;
    EXPECT_EQ(CountsSampleFrames(r.format), c.cutInFrames) << c.shows;
  }
}
