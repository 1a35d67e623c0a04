// The replacement contract, the positioned reads, the file checks and the identity of files,
// on real files.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/process.h"
#include "test_support.h"

namespace {

Bytes ReadAllAt(std::FILE* stream, std::int64_t offset, std::size_t count, std::int64_t* got) {
  Bytes bytes(count, '\0');
  sSystemError error;
  *got = ReadAt(stream, offset, reinterpret_cast<unsigned char*>(&bytes[0]), count, error);
  bytes.resize(*got < 0 ? 0 : static_cast<std::size_t>(*got));
  return bytes;
}

}  // namespace

TEST(Replacement, TheNameChangesOnlyAtTheCommit) {
  TempDir dir;
  const std::string name = dir / "out.wav";
  WriteFileBytes(name, "old");
  sReplacement replacement;
  ASSERT_TRUE(BeginReplacement(name, replacement));
  EXPECT_EQ(replacement.temporaryName, name + ".kutsel-tmp");
  // TemporaryNameFor must give the same name BeginReplacement picked, so code holding only the
  // final name can find the temporary file.
  EXPECT_EQ(TemporaryNameFor(name), replacement.temporaryName);
  ASSERT_EQ(std::fwrite("new", 1, 3, replacement.stream.get()), 3u);
  EXPECT_EQ(ReadFileBytes(name), "old") << "untouched until the commit";
  EXPECT_EQ(CommitReplacement(replacement), eCommit::kReplaced);
  LeavePointOfNoReturn();  // the commit holds the ending signals until the run has said so
  EXPECT_EQ(ReadFileBytes(name), "new");
  EXPECT_FALSE(PathExists(replacement.temporaryName));
}

TEST(Replacement, FailuresRemoveTheTemporaryFileAndKeepTheName) {
  TempDir dir;
  const std::string name = dir / "out.wav";
  WriteFileBytes(name, "old");

  sReplacement abandoned;
  ASSERT_TRUE(BeginReplacement(name, abandoned));
  AbandonReplacement(abandoned);
  EXPECT_FALSE(PathExists(abandoned.temporaryName));
  EXPECT_EQ(ReadFileBytes(name), "old");

  // A rename fails when a folder has taken the name since the temporary file was made.
  const std::string taken = dir / "taken.wav";
  sReplacement blocked;
  ASSERT_TRUE(BeginReplacement(taken, blocked));
  MakeDirectory(taken);
  // A file in the folder lets the check below show that the failed commit left the folder's
  // contents alone.
  WriteFileBytes(taken + "/inside", "");
  EXPECT_EQ(CommitReplacement(blocked), eCommit::kRenameFailed);
  EXPECT_FALSE(PathExists(blocked.temporaryName));
  EXPECT_TRUE(PathExists(taken + "/inside"));

  sReplacement refused;
  EXPECT_FALSE(BeginReplacement(taken, refused)) << "a directory at the name";
  // Here the parent folder does not exist, so there is nowhere to make the temporary file.
  EXPECT_FALSE(BeginReplacement(dir / "no/such/folder/out.wav", refused));
}

TEST(ReadAt, ReadsAtAnOffsetWithoutMovingTheStream) {
  TempDir dir;
  WriteFileBytes(dir / "in", CountingBytes(1000));
  sSystemError error;
  FileStream stream = OpenRegularFileForReading(dir / "in", error);
  ASSERT_TRUE(stream);
  std::int64_t got = 0;
  EXPECT_EQ(ReadAllAt(stream.get(), 100, 10, &got), CountingBytes(110).substr(100));
  EXPECT_EQ(ReadAllAt(stream.get(), 995, 10, &got), CountingBytes(1000).substr(995));
  EXPECT_EQ(got, 5) << "short only at the end of the file";
  EXPECT_EQ(std::fgetc(stream.get()), 0) << "the stream still reads from its start";
  std::int64_t size = -1;
  EXPECT_TRUE(FileByteSize(stream.get(), size, error));
  EXPECT_EQ(size, 1000);
}

TEST(ReadAt, AFailedReadGivesTheSystemsReasonWithItsResult) {
  TempDir dir;
  // A stream opened for writing alone cannot be read: the system refuses the read itself.
  std::FILE* written = std::fopen((dir / "out").c_str(), "wb");
  ASSERT_NE(written, nullptr);
  unsigned char byte = 0;
  sSystemError error;
  EXPECT_EQ(ReadAt(written, 0, &byte, 1, error), -1);
  EXPECT_NE(error.code, 0);
  EXPECT_NE(DescribeSystemError(error), "");
  std::fclose(written);
}

TEST(FileIdentity, AnOpenFileAndEveryNameOfItAreOneFileAndNoOtherIs) {
  // The identity check compares the open input with what each output name leads to: the two
  // calls must agree on one file, whichever of its names is looked at, and on no other.
  TempDir dir;
  WriteFileBytes(dir / "in.wav", "in");
  WriteFileBytes(dir / "other.wav", "in");
  std::filesystem::create_hard_link(std::filesystem::u8path(dir / "in.wav"),
                                    std::filesystem::u8path(dir / "second.wav"));
  MakeDirectory(dir / "sub");
  sSystemError error;
  FileStream input = OpenRegularFileForReading(dir / "in.wav", error);
  ASSERT_TRUE(input);
  sFileIdentity opened;
  ASSERT_TRUE(IdentityOfOpenFile(input.get(), opened, error));
  struct {
    std::string name;
    eOutputEntry kind;
    bool same;
  } cases[] = {
      {dir / "in.wav", eOutputEntry::kFile, true},
      {dir / "second.wav", eOutputEntry::kFile, true},
      {dir / "sub/../in.wav", eOutputEntry::kFile, true},
      {dir / "other.wav", eOutputEntry::kFile, false},
      {dir / "sub", eOutputEntry::kDirectory, false},
      {dir / "new.wav", eOutputEntry::kNone, false},
      {dir / "no/such/folder.wav", eOutputEntry::kNone, false},
  };
  for (const auto& c : cases) {
    sOutputEntry entry;
    ASSERT_TRUE(LookAtOutputName(c.name, entry, error)) << c.name << ": " << error.code;
    EXPECT_EQ(entry.kind, c.kind) << c.name;
    EXPECT_EQ(SameFile(entry.identity, opened), c.same) << c.name;
  }
  EXPECT_FALSE(SameFile(sFileIdentity(), sFileIdentity())) << "an unknown identity is no file's";
}
