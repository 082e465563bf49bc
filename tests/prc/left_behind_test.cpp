// What a killed run leaves is cleared: the next run removes the work folders of runs whose
// process is gone (only its own kind, only this user's), and a file written atomically
// has no name until it is whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "prc/work_folder.h"
#include "support/fixtures.h"

namespace pictavo {
namespace {

// The id of a process that has ended (and been reaped), so no process has it for now.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST(LeftBehind, TheNextRunRemovesOnlyTheFoldersOfEndedRuns) {
  const fixtures::TempDir tmp;
  const std::string ended = "pictavo-" + std::to_string(EndedProcess()) + "-abcdef";
  const std::string alive = "pictavo-" + std::to_string(::getppid()) + "-abcdef";
  for (const std::string& name :
       {ended, alive, std::string("pictavo-abcdef"), std::string("other-1-abcdef")}) {
    ASSERT_EQ(::mkdir((tmp / name).c_str(), 0700), 0);
    fixtures::WriteFile(tmp / name + "/tmp.bmp", std::vector<uint8_t>{1, 2, 3});
  }
  // A file of the same name is no work folder.
  const std::string endedFile = "pictavo-" + std::to_string(EndedProcess()) + "-ghijkl";
  fixtures::WriteFile(tmp / endedFile, std::vector<uint8_t>{1});
  const char* was = std::getenv("TMPDIR");
  const std::string saved = was ? was : "";
  ::setenv("TMPDIR", tmp.path().c_str(), 1);
  std::vector<std::string> during;
  {
    const PrivateWorkFolder work;
    ASSERT_TRUE(work.status().ok()) << work.status().reason();
    EXPECT_EQ(work.path().rfind(tmp / "pictavo-" + std::to_string(::getpid()) + "-", 0), 0u)
        << work.path();
    during = tmp.Names();
  }
  if (was) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_EQ(during.size(), 5u);  // four kept, one made
  std::vector<std::string> expected = {alive, endedFile, "other-1-abcdef", "pictavo-abcdef"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(tmp.Names(), expected);
}

TEST(LeftBehind, AnAtomicWriteHasTheModeOfANewFileAndLeavesNothingBeside) {
  const fixtures::TempDir dir;
  const mode_t mask = ::umask(022);
  ASSERT_TRUE(WriteFileAtomically(dir / "new.pdb", std::vector<uint8_t>{1, 2, 3}).ok());
  ASSERT_TRUE(WriteFileAtomically(dir / "new.pdb", std::vector<uint8_t>{4, 5}).ok());
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "new.pdb").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(fixtures::ReadFile(dir / "new.pdb"), (std::vector<uint8_t>{4, 5}));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"new.pdb"});
}

}  // namespace
}  // namespace pictavo
