// Inputs past 2 GiB and outputs past 4 GiB, on sparse files: a few known bytes are really
// written and the rest are holes, so these run in seconds and use almost no disk.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "test_support.h"

namespace {

// 1000 frames a second of 4 bytes: a time of t seconds is byte 4000 t of the audio.
constexpr std::int64_t kAudioBytes = 3221000000;  // about 3 GiB
constexpr std::int64_t kHeaderBytes = 44;

void WriteAt(int fd, std::int64_t offset, const Bytes& bytes) {
  ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
}

// Markers: distinct bytes at the start of each span the test cuts.
struct sMarker {
  std::int64_t audioOffset;
  Bytes bytes;
};

class BigFile : public testing::Test {
 protected:
  void SetUp() override {
    format_.channels = 2;
    format_.sampleRate = 1000;
    format_.byteRate = 4000;
    format_.dataSizeFromAudio = false;
    format_.dataSize = static_cast<std::uint32_t>(kAudioBytes);
    const int fd = open((dir_ / "big.wav").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    WriteAt(fd, 0, MakeWave(format_, ""));
    for (const sMarker& m : markers_) WriteAt(fd, kHeaderBytes + m.audioOffset, m.bytes);
    ASSERT_EQ(ftruncate(fd, kHeaderBytes + kAudioBytes), 0);
    close(fd);
  }

  // The audio as the test wrote it: markers where it put them, zeros in the holes.
  Bytes AudioAt(std::int64_t offset, std::int64_t count) const {
    Bytes out(static_cast<std::size_t>(count), '\0');
    for (const sMarker& m : markers_) {
      for (std::size_t i = 0; i < m.bytes.size(); ++i) {
        const std::int64_t at = m.audioOffset + static_cast<std::int64_t>(i) - offset;
        if (at >= 0 && at < count) out[static_cast<std::size_t>(at)] = m.bytes[i];
      }
    }
    return out;
  }

  TempDir dir_;
  sFixtureFormat format_;
  const std::vector<sMarker> markers_ = {
      {1000000, CountingBytes(2000)},                       // 250 s
      {2400000000, Bytes(2000, 'A') + CountingBytes(100)},  // 600000 s, past 2 GiB
      {3220998000, CountingBytes(2000)},                    // the last 2000 bytes of the audio
  };
};

}  // namespace

TEST_F(BigFile, CopiesSpansPastTwoGigabytes) {
  // Past 2 GiB, then before it, then one that runs 2000 bytes past the end of the audio.
  WriteFileBytes(dir_ / "big.ktl", "600000,600000.75\n250,250.5\n805249.5,805250.5\n");
  const sRunResult r = RunKutsel(dir_, "big.wav");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const Bytes body = AudioAt(2400000000, 3000) + AudioAt(1000000, 2000) +
                     AudioAt(3220998000, 2000) + Bytes(2000, '\0');
  EXPECT_TRUE(ReadFileBytes(dir_ / "big_kt.wav") ==
              ExpectedHeader(format_, static_cast<std::uint32_t>(body.size())) + body);
}

TEST_F(BigFile, RefusesAnOutputNoSizeFieldCanHold) {
  // A span of 2.2 GB and one without end: past 4 GiB the output is RF64, but no 64-bit size
  // holds a length counted as infinite.
  WriteFileBytes(dir_ / "big.ktl", "0,550000\n100000,inf\n");
  const sRunResult r = RunKutsel(dir_, "big.wav");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_CONSOLE_EQ(r.out, Lines({"cFrom = 0", "cTo = 550000", "cFrom = 100000", "cTo = inf"}) +
                               Line("出力ファイルが大きすぎます。") + PromptLine());
  EXPECT_FALSE(PathExists(dir_ / "big_kt.wav"));
}

TEST(BigStreamedFile, ReadsAudioPastFourGigabytes) {
  // A writer streaming to a pipe leaves 0xFFFFFFFF as the data size however much it writes,
  // so the audio of a 5 GB stream still runs to the end of the file.
  constexpr std::int64_t kStreamedAudioBytes = 5000000000;
  TempDir dir;
  sFixtureFormat format;
  format.sampleRate = 1000;
  format.byteRate = 4000;
  format.dataSizeFromAudio = false;
  format.dataSize = 0xFFFFFFFFu;
  const Bytes marker = Bytes(1000, 'B') + CountingBytes(1000);  // at 1200000 s, past 4 GiB
  const Bytes last = CountingBytes(2000);                       // the last 2000 bytes
  const int fd = open((dir / "big.wav").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  WriteAt(fd, 0, MakeWave(format, ""));
  WriteAt(fd, kHeaderBytes + 4800000000, marker);
  WriteAt(fd, kHeaderBytes + kStreamedAudioBytes - 2000, last);
  ASSERT_EQ(ftruncate(fd, kHeaderBytes + kStreamedAudioBytes), 0);
  close(fd);

  WriteFileBytes(dir / "big.ktl", "1200000,1200000.5\n1249999.5,1250000.5\n");
  const sRunResult r = RunKutsel(dir, "big.wav");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const Bytes body = marker + last + Bytes(2000, '\0');
  EXPECT_TRUE(ReadFileBytes(dir / "big_kt.wav") ==
              ExpectedHeader(format, static_cast<std::uint32_t>(body.size())) + body);
}
