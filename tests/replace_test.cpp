// The replace of many files at once, on real files, with the commit's failures made through its
// seam; and the temporary-name rule both sides of the platform share, over bytes and UTF-16.
#include "platform/replace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "platform/temporary_name.h"
#include "test_support.h"

namespace {

// ---- The temporary name ---------------------------------------------------------------------

bool NeverContinues(char16_t) { return false; }
bool IsTrailingSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::u16string Utf16(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

// The expected hashes are FNV-1a's published value for "foobar" and Python's FNV-1a of the
// other parts (for UTF-16, over its 16-bit units).
TEST(TemporaryName, OneRuleOverBytesAndUtf16Units) {
  const std::string n235(235, 'n');
  struct {
    const char* shows;
    std::string part;
    long long longest;
    eNoRoom noRoom;
    std::string expected;  // after "dir/"
  } cases[] = {
      {"no limit known", "foobar", 0, eNoRoom::kKeepOneUnit, "foobar.kutsel-tmp"},
      {"a name that just fits", "foobar", 17, eNoRoom::kKeepOneUnit, "foobar.kutsel-tmp"},
      {"a long name near the limit", std::string(250, 'n') + "a.wav", 255, eNoRoom::kKeepOneUnit,
       n235 + ".88837498.kutsel-tmp"},
      {"room for one unit", "foobarbazqux", 21, eNoRoom::kWholeName, "f.9672e259.kutsel-tmp"},
      {"no room, POSIX's way", "foobar", 16, eNoRoom::kKeepOneUnit, "f.bf9cf968.kutsel-tmp"},
      {"no room, Windows' way", "foobar", 16, eNoRoom::kWholeName, "foobar.kutsel-tmp"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TemporaryNameWithin(std::string("dir/") + c.part, 4, c.longest, c.noRoom,
                                  [](char) { return false; }),
              "dir/" + c.expected)
        << c.shows;
    EXPECT_EQ(TemporaryNameWithin(Utf16("dir/" + c.part), 4, c.longest, c.noRoom, NeverContinues),
              Utf16("dir/" + c.expected))
        << c.shows << ", in UTF-16";
  }
}

TEST(TemporaryName, AShortenedUtf16NameIsNeverCutInsideASurrogatePair) {
  // 240 units, U+1F600 as two, 14 more: a limit of 261 would cut between the two halves.
  const std::u16string part = std::u16string(240, u'x') + u"\U0001F600" + u"yyyyyyyyyy.wav";
  const std::u16string suffix = u".2aad0e76.kutsel-tmp";
  EXPECT_EQ(TemporaryNameWithin(part, 0, 261, eNoRoom::kWholeName, IsTrailingSurrogate),
            std::u16string(240, u'x') + suffix);
  EXPECT_EQ(TemporaryNameWithin(part, 0, 261, eNoRoom::kWholeName, NeverContinues),
            std::u16string(240, u'x') + u'\xD83D' + suffix)
      << "units that may be cut anywhere";
}

// ---- The commit's calls, seen and failed through the seam -----------------------------------

// The calls of the commit under way, as letters and member numbers ("F0 C0 O0 R0 S0"), and the
// one call made to fail.
struct sSeen {
  std::string calls;
  bool failing = false;
  eCommitCall failCall = eCommitCall::kForce;
  std::size_t failMember = 0;
};
sSeen gSeen;

// The code a failed call gives in these tests: an I/O error on either system.
long InjectedCode() { return ReadFailureError().code; }

long SeeAndFail(eCommitCall call, std::size_t member) {
  const char letters[] = {'F', 'C', 'O', 'R', 'S', 'T'};
  if (!gSeen.calls.empty()) gSeen.calls += ' ';
  gSeen.calls += letters[static_cast<int>(call)];
  gSeen.calls += std::to_string(member);
  return gSeen.failing && call == gSeen.failCall && member == gSeen.failMember ? InjectedCode() : 0;
}

// Windows forces each rename through the renamed file's own handle, and has no folder to open.
bool RenamesForcedFileByFile() { return IsPathSeparator('\\'); }

// Outputs holding "old 0", "old 1", ... whose replacements have "new 0", "new 1", ... written and
// are committed as one set; a locked set's members are begun under its lock and each closed once
// written, as a split writes its files.
class OutputSet {
 public:
  explicit OutputSet(const std::vector<std::string>& names, bool locked = false) {
    std::vector<std::string> finalNames;
    for (const std::string& name : names) finalNames.push_back(dir_ / name);
    if (locked) {
      EXPECT_TRUE(LockSet(SetLockNameFor(dir_ / "set"), finalNames, lock_));
    }
    members_.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string name = dir_ / names[i];
      const std::string::size_type slash = names[i].rfind('/');
      if (slash != std::string::npos && !PathExists(dir_ / names[i].substr(0, slash))) {
        MakeDirectory(dir_ / names[i].substr(0, slash));
      }
      WriteFileBytes(name, Old(i));
      members_.emplace_back();
      sReplacement& member = members_.back();
      EXPECT_TRUE(locked ? BeginSetMember(name, lock_, member) : BeginReplacement(name, member))
          << name;
      const std::string bytes = New(i);
      EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), member.stream.get()), bytes.size());
      if (locked) {
        EXPECT_TRUE(CloseBeforeCommit(member)) << name;
      }
    }
    for (sReplacement& member : members_) set_.push_back(&member);
  }

  static std::string Old(std::size_t i) { return "old " + std::to_string(i); }
  static std::string New(std::size_t i) { return "new " + std::to_string(i); }

  const TempDir& dir() const { return dir_; }
  sSetLock& lock() { return lock_; }
  sReplacement& operator[](std::size_t i) { return members_[i]; }
  const ReplacementSet& set() const { return set_; }

  // Commits the set with the calls seen, and the one given failed; then leaves the point of no
  // return, as the caller does once it has said how the commit ended.
  eCommit Commit(bool failing = false, eCommitCall call = eCommitCall::kForce,
                 std::size_t member = 0) {
    gSeen = sSeen();
    gSeen.failing = failing;
    gSeen.failCall = call;
    gSeen.failMember = member;
    const CommitCallsChecked checked(SeeAndFail);
    const eCommit ended = CommitReplacements(set_);
    LeavePointOfNoReturn();
    UnlockSet(lock_);
    return ended;
  }

  // Which members' names now hold their new bytes ("1" each) or still their old ones ("0"), and
  // whether any temporary file is left.
  std::string Outcome() const {
    std::string outcome;
    for (std::size_t i = 0; i < members_.size(); ++i) {
      const Bytes now = ReadFileBytes(members_[i].finalName);
      outcome += now == New(i) ? '1' : now == Old(i) ? '0' : '?';
      if (PathExists(members_[i].temporaryName)) outcome += '+';
    }
    return outcome;
  }

  std::string Replaced() const {
    std::string replaced;
    for (const sReplacement& member : members_) replaced += member.replaced ? '1' : '0';
    return replaced;
  }

 private:
  TempDir dir_;
  sSetLock lock_;
  std::vector<sReplacement> members_;
  ReplacementSet set_;
};

// Linux forces a locked set's closed members with one sync of their file system; elsewhere each
// is reopened and forced on its own.
bool ForcesLockedSetsTogether() {
#ifdef __linux__
  return true;
#else
  return false;
#endif
}

}  // namespace

TEST(ReplacementSet, EveryMemberIsForcedBeforeTheFirstRenameAndEachFolderSyncedOnce) {
  struct {
    const char* shows;
    std::vector<std::string> names;
    const char* posixCalls;
    const char* windowsCalls;
  } cases[] = {
      {"a set of one, as a single output always was", {"out.wav"}, "F0 C0 O0 R0 S0", "F0 C0 R0 S0"},
      {"three members in two folders",
       {"a.wav", "sub/b.wav", "c.wav"},
       "F0 C0 F1 C1 F2 C2 O0 O1 R0 R1 R2 S0 S1",
       "F0 C0 F1 C1 F2 C2 R0 S0 R1 S1 R2 S2"},
  };
  for (const auto& c : cases) {
    OutputSet outputs(c.names);
    EXPECT_EQ(outputs.Commit(), eCommit::kReplaced) << c.shows;
    EXPECT_EQ(gSeen.calls, RenamesForcedFileByFile() ? c.windowsCalls : c.posixCalls) << c.shows;
    EXPECT_EQ(outputs.Outcome(), std::string(c.names.size(), '1')) << c.shows;
    EXPECT_EQ(outputs.Replaced(), std::string(c.names.size(), '1')) << c.shows;
  }
}

TEST(ReplacementSet, AFailureBeforeTheFirstRenameKeepsEveryOldFileAndLaterOnesAreReported) {
  struct {
    const char* shows;
    eCommitCall call;
    std::size_t member;
    eCommit ended;
    const char* outcome;   // each member's name: 1 its new bytes, 0 its old ones
    const char* replaced;  // each member's replaced
  } cases[] = {
      {"the second member cannot be forced", eCommitCall::kForce, 1, eCommit::kWriteFailed, "000",
       "000"},
      {"the last member's close fails", eCommitCall::kClose, 2, eCommit::kWriteFailed, "000",
       "000"},
      {"the first rename is refused", eCommitCall::kRename, 0, eCommit::kRenameFailed, "000",
       "000"},
      {"a later rename is refused", eCommitCall::kRename, 1, eCommit::kPartlyReplaced, "101",
       "101"},
      {"the renames cannot be forced", eCommitCall::kRenameSync, 0, eCommit::kWriteFailed, "111",
       "111"},
  };
  for (const auto& c : cases) {
    OutputSet outputs({"a.wav", "b.wav", "c.wav"});
    EXPECT_EQ(outputs.Commit(true, c.call, c.member), c.ended) << c.shows << ": " << gSeen.calls;
    EXPECT_EQ(outputs.Outcome(), c.outcome) << c.shows << " (+: a temporary file is left)";
    EXPECT_EQ(outputs.Replaced(), c.replaced) << c.shows;
    EXPECT_EQ(outputs[c.member].error.code, InjectedCode()) << c.shows;
    if (c.ended != eCommit::kRenameFailed && c.ended != eCommit::kPartlyReplaced) {
      EXPECT_EQ(gSeen.calls.find('R') != std::string::npos, c.call == eCommitCall::kRenameSync)
          << c.shows << ": a failure before the renames renames nothing: " << gSeen.calls;
    }
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_FALSE(outputs[i].held) << c.shows << ": every member is let go";
    }
  }
}

TEST(ReplacementSet, AMemberClosedBeforeTheCommitIsForcedAtIt) {
  OutputSet outputs({"a.wav", "b.wav"});
  ASSERT_TRUE(CloseBeforeCommit(outputs[0]));
  EXPECT_FALSE(outputs[0].stream);
  EXPECT_TRUE(PathExists(outputs[0].temporaryName)) << "still pending";
  EXPECT_EQ(outputs.Commit(), eCommit::kReplaced);
  EXPECT_EQ(gSeen.calls.substr(0, 5), "F0 C0") << "reopened and forced at the commit";
  EXPECT_EQ(outputs.Outcome(), "11");
}

TEST(ReplacementSet, AClosedMemberWhoseNameAnotherFileHasTakenFailsTheSetAndLeavesThatFile) {
  OutputSet outputs({"a.wav", "b.wav"});
  ASSERT_TRUE(CloseBeforeCommit(outputs[1]));
  const std::string taken = outputs[1].temporaryName;
  ASSERT_EQ(std::remove(taken.c_str()), 0);
  WriteFileBytes(taken, "another run's file");
  EXPECT_EQ(outputs.Commit(), eCommit::kWriteFailed);
  EXPECT_NE(outputs[1].error.code, 0);
  EXPECT_EQ(ReadFileBytes(taken), "another run's file");
  std::remove(taken.c_str());
  EXPECT_EQ(outputs.Outcome(), "00");
}

TEST(ReplacementSet, AnAbandonedSetRemovesEveryTemporaryFileAndForcesNothing) {
  OutputSet outputs({"a.wav", "b.wav", "c.wav"});
  ASSERT_TRUE(CloseBeforeCommit(outputs[2]));
  gSeen = sSeen();
  {
    const CommitCallsChecked checked(SeeAndFail);
    AbandonReplacements(outputs.set());
  }
  EXPECT_EQ(gSeen.calls, "");
  EXPECT_EQ(outputs.Outcome(), "000");
}

// ---- Sets under a lock of their own -----------------------------------------------------------

TEST(LockedSet, ItsClosedMembersAreForcedTogetherAndAFailureBeforeTheFirstRenameKeepsEveryOldFile) {
  struct {
    const char* shows;
    bool failing;
    eCommitCall call;
    std::size_t member;
    eCommit ended;
    const char* outcome;
  } cases[] = {
      {"every member replaced", false, eCommitCall::kForce, 0, eCommit::kReplaced, "111"},
      {"the members cannot be forced", true,
       ForcesLockedSetsTogether() ? eCommitCall::kSetForce : eCommitCall::kForce, 0,
       eCommit::kWriteFailed, "000"},
      {"the first rename is refused", true, eCommitCall::kRename, 0, eCommit::kRenameFailed, "000"},
      {"a later rename is refused", true, eCommitCall::kRename, 2, eCommit::kPartlyReplaced, "110"},
  };
  for (const auto& c : cases) {
    OutputSet outputs({"a.wav", "b.wav", "c.wav"}, true);
    const std::string lockName = outputs.lock().name;
    EXPECT_TRUE(PathExists(lockName)) << c.shows;
    EXPECT_EQ(outputs.Commit(c.failing, c.call, c.member), c.ended) << c.shows << ": " << gSeen.calls;
    EXPECT_EQ(outputs.Outcome(), c.outcome) << c.shows << " (+: a temporary file is left)";
    if (ForcesLockedSetsTogether() && !RenamesForcedFileByFile()) {
      EXPECT_EQ(gSeen.calls.substr(0, 2), "T0") << c.shows << ": one force for the set, first";
    }
    EXPECT_FALSE(PathExists(lockName)) << c.shows << ": the lock file goes with its set";
  }
}

TEST(LockedSet, ASecondLockOfTheSameSetIsRefusedWhileTheFirstIsHeld) {
  TempDir dir;
  sSetLock first;
  ASSERT_TRUE(LockSet(SetLockNameFor(dir / "song_kt"), {dir / "song_kt_001.wav"}, first));
  EXPECT_EQ(first.name, dir / "song_kt.kutsel-lock");
  sSetLock second;
  EXPECT_FALSE(LockSet(SetLockNameFor(dir / "song_kt"), {dir / "song_kt_001.wav"}, second));
  EXPECT_EQ(second.error.code, kAnotherRunIsWriting);
  EXPECT_TRUE(PathExists(first.name)) << "the first lock is left as it is";
  UnlockSet(first);
  EXPECT_FALSE(PathExists(first.name));
  EXPECT_TRUE(LockSet(SetLockNameFor(dir / "song_kt"), {dir / "song_kt_001.wav"}, second));
}

TEST(LockedSet, AKilledRunsLockNamesItsTemporaryFilesAndTheNextLockRemovesThem) {
  TempDir dir;
  const std::vector<std::string> killed = {dir / "song_kt_001.wav", dir / "song_kt_002_a b.wav",
                                           dir / "song_kt_003.wav"};
  // What a run killed half-way leaves: its lock file, naming every member's temporary file, and
  // the temporary files it had made; and a file the lock names that is no leftover of its own.
  std::string record;
  for (const std::string& name : killed) {
    const std::string temporary = TemporaryNameFor(name);
    record += temporary.substr(dir.path().size() + 1) + '\0';
  }
  record += std::string("../elsewhere.kutsel-tmp") + '\0' + "song.wav" + '\0';
  WriteFileBytes(dir / "song_kt.kutsel-lock", record);
  WriteFileBytes(TemporaryNameFor(killed[0]), "half");
  WriteFileBytes(TemporaryNameFor(killed[1]), "whole");
  WriteFileBytes(dir / "song.wav", "the input");
  sSetLock next;
  ASSERT_TRUE(LockSet(SetLockNameFor(dir / "song_kt"), {dir / "song_kt_001.wav"}, next));
  EXPECT_FALSE(PathExists(TemporaryNameFor(killed[0])));
  EXPECT_FALSE(PathExists(TemporaryNameFor(killed[1]))) << "one this set does not write too";
  EXPECT_EQ(ReadFileBytes(dir / "song.wav"), "the input") << "no temporary file's name";
  EXPECT_TRUE(PathExists(next.name));
  UnlockSet(next);
}

TEST(LockedSet, AMemberLeftOpenUntilTheCommitIsForcedAndRenamedAsAnyOther) {
  TempDir dir;
  sSetLock lock;
  ASSERT_TRUE(LockSet(SetLockNameFor(dir / "song_kt"), {dir / "a.wav", dir / "b.wav"}, lock));
  sReplacement open;
  sReplacement closed;
  ASSERT_TRUE(BeginSetMember(dir / "a.wav", lock, open));
  ASSERT_TRUE(BeginSetMember(dir / "b.wav", lock, closed));
  ASSERT_EQ(std::fwrite("new a", 1, 5, open.stream.get()), 5u);
  ASSERT_EQ(std::fwrite("new b", 1, 5, closed.stream.get()), 5u);
  ASSERT_TRUE(CloseBeforeCommit(closed));
  EXPECT_EQ(CommitReplacements({&open, &closed}), eCommit::kReplaced);
  LeavePointOfNoReturn();
  UnlockSet(lock);
  EXPECT_EQ(ReadFileBytes(dir / "a.wav"), "new a");
  EXPECT_EQ(ReadFileBytes(dir / "b.wav"), "new b");
  EXPECT_FALSE(PathExists(lock.name));
}
