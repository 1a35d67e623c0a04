// What an ending signal does while many replacements are pending, provoked for real in a child
// process the test forks: every temporary file goes, and every output keeps its old bytes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/process.h"
#include "platform/replace.h"
#include "test_support.h"
#include "test_support_posix.h"

TEST(PendingTemporaryFiles, AnEndingSignalRemovesEveryOneAndKeepsEveryOldFile) {
  TempDir dir;
  const std::string names[] = {dir / "a.wav", dir / "b.wav", dir / "c.wav"};
  for (const std::string& name : names) WriteFileBytes(name, "old");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    LimitThisChild(sChildLimits());
    LeavePointOfNoReturn();  // nothing the test process held may keep the signal out
    sReplacement members[3];
    for (int i = 0; i < 3; ++i) {
      if (!BeginReplacement(names[i], members[i])) _exit(1);
      std::fputs("new", members[i].stream.get());
    }
    // One of them closed before the commit, as a set of many files closes most.
    if (!CloseBeforeCommit(members[1])) _exit(2);
    kill(getpid(), SIGTERM);
    _exit(3);
  }
  setpgid(child, child);
  const int status = WaitForChild(child, sChildLimits(), "three replacements ended by SIGTERM");
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  for (const std::string& name : names) {
    EXPECT_EQ(ReadFileBytes(name), "old") << name;
    EXPECT_FALSE(PathExists(TemporaryNameFor(name))) << name;
  }
}
