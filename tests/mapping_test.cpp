// The view of a file that random spans are copied out of: the bytes it shows, and a file that
// shrinks under it, which must end the copy as a failed read, never as a signal.
#include "platform/mapping.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "test_support.h"
#include "test_support_posix.h"

TEST(FileView, CopiesTheFilesBytesAndFailsWhereTheFileShrank) {
  TempDir dir;
  const Bytes bytes = CountingBytes(3 * 65536 + 100);
  WriteFileBytes(dir / "in.wav", bytes);
  std::FILE* file = std::fopen((dir / "in.wav").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  sFileView view;
  // An offset off a page boundary, as the audio after a header is.
  ASSERT_TRUE(MapFileView(file, 44, static_cast<std::int64_t>(bytes.size()) - 44, view));
  Bytes copied(10, '\0');
  sSystemError error;
  ASSERT_TRUE(CopyFromView(view, 70000, reinterpret_cast<unsigned char*>(&copied[0]), 10, error));
  EXPECT_EQ(copied, bytes.substr(70000, 10));
  ASSERT_EQ(truncate((dir / "in.wav").c_str(), 4096), 0);
  EXPECT_FALSE(CopyFromView(view, 70000, reinterpret_cast<unsigned char*>(&copied[0]), 10, error));
  EXPECT_EQ(error.code, EIO);
  // What the file still holds is still there, and the next fault is caught again.
  ASSERT_TRUE(CopyFromView(view, 100, reinterpret_cast<unsigned char*>(&copied[0]), 10, error));
  EXPECT_EQ(copied, bytes.substr(100, 10));
  EXPECT_FALSE(CopyFromView(view, 140000, reinterpret_cast<unsigned char*>(&copied[0]), 10, error));
  UnmapFileView(view);
  std::fclose(file);
}

// A run copying random spans out of the view of an input that shrinks once its header is read:
// the cut list comes from a FIFO the test closes only after cutting the input short, so the
// copy meets the missing bytes. It ends as a failed read with its message and reason.
TEST(FileView, AnInputThatShrinksDuringARunIsAFailedReadNotASignal) {
  // Spans of two frames, each far from the one before, so that they are copied out of the
  // view. A file cut at a page faults where a span reads past it; one cut inside a page reads
  // as zeros there, with no fault, and must fail all the same.
  std::vector<int> allOver;
  for (int i = 0; i < 2000; ++i) allOver.push_back((i * 7919) % (44100 * 59));
  std::vector<int> inTheLastPage;
  for (int frame = 0; frame <= 24000; frame += 2000) inTheLastPage.push_back(frame);
  inTheLastPage.push_back(25300);  // bytes 101,244 on: past the cut, inside its page
  const struct {
    const char* shows;
    off_t size;
    const std::vector<int>& frames;
  } cases[] = {
      {"cut to a page and a bit, spans all over", 44 + 4096, allOver},
      {"cut inside a page, a span in the rest of that page", 44 + 100000, inTheLastPage},
  };
  for (const auto& c : cases) {
    TempDir dir;
    sFixtureFormat format;
    format.sampleRate = 44100;
    format.byteRate = 176400;
    const std::size_t audioBytes = 44100 * 4 * 60;
    WriteFileBytes(dir / "song.wav", MakeWave(format, CountingBytes(audioBytes)));
    ASSERT_EQ(mkfifo((dir / "list").c_str(), 0600), 0);
    const pid_t child = fork();
    if (child == 0) {
      const int out = open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(dir.path().c_str()) != 0)
        _exit(127);
      LimitThisChild(sChildLimits());
      execl(KUTSEL_PROGRAM, KUTSEL_PROGRAM, "-yq", "-c", "list", "song.wav", static_cast<char*>(nullptr));
      _exit(127);
    }
    setpgid(child, child);
    std::FILE* list = std::fopen((dir / "list").c_str(), "w");
    ASSERT_NE(list, nullptr);
    for (const int frame : c.frames) {
      std::fprintf(list, "%.9f,%.9f\n", frame / 44100.0, (frame + 2) / 44100.0);
    }
    std::fflush(list);
    // The run waits for the rest of its list: the cut comes before any copy.
    ASSERT_EQ(truncate((dir / "song.wav").c_str(), c.size), 0);
    std::fclose(list);
    const int status = WaitForChild(child, sChildLimits(), "kutsel over a shrinking input");
    ASSERT_TRUE(WIFEXITED(status)) << c.shows << ": ended by signal "
                                   << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1) << c.shows;
    EXPECT_EQ(ReadFileBytes(dir / "out.txt"), Line("wavファイルの読み込みに失敗しました。")) << c.shows;
    EXPECT_EQ(ReadFileBytes(dir / "err.txt"), "kutsel: song.wav: Input/output error\n") << c.shows;
    EXPECT_FALSE(PathExists(dir / "song_kt.wav")) << c.shows;
    EXPECT_FALSE(PathExists(dir / "song_kt.wav.kutsel-tmp")) << c.shows;
  }
}
