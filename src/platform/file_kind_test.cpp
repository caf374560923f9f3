/*
 * Checks the file kinds, link following and the directory access check against real files, links,
 * a fifo and a socket made in a TempDir. Links are built both relative and absolute, dangling and
 * looping, because FileKindOf leaves following to stat while FollowSymlinks walks one link at a
 * time.
 */
#include "platform/file_kind.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "testing/temp_dir.h"

namespace pelko {
namespace {

namespace fs = std::filesystem;

TEST(FileKindOf, TellsEveryKindAndFollowsLinks) {
  TempDir dir("pelko-kind-");
  dir.WriteFile("file", "x");
  fs::create_directory(dir.Path("dir"));
  ASSERT_EQ(::mkfifo(dir.Path("fifo").c_str(), 0600), 0);
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sockPath = dir.Path("sock");
  // sun_path is a small fixed array and strcpy checks no bounds, so a long temporary path must
  // stop the test here.
  ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, sockPath.c_str());
  // Binding is what creates the socket's file; no listening is needed for stat to see it.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  fs::create_symlink(dir.Path("dir"), dir.Path("link-to-dir"));
  fs::create_symlink("nowhere", dir.Path("dangling"));
  // Two errors lead to kMissing: "file/below" gives ENOTDIR, as its parent is a plain file, while
  // "missing" and "dangling" give ENOENT.
  const struct Case {
    const char* name;
    FileKind kind;
  } cases[] = {
      {"file", FileKind::kRegular},     {"dir", FileKind::kDirectory},
      {"fifo", FileKind::kFifo},        {"sock", FileKind::kSocket},
      {"missing", FileKind::kMissing},  {"file/below", FileKind::kMissing},
      {"dangling", FileKind::kMissing}, {"link-to-dir", FileKind::kDirectory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileKindOf(dir.Path(c.name)), c.kind);
  }
  EXPECT_EQ(FileKindOf("/dev/null"), FileKind::kDevice);
  ::close(sock);
}

TEST(FollowSymlinks, EndsAtTheLastTargetOfAChain) {
  TempDir dir("pelko-kind-");
  fs::create_directory(dir.Path("sub"));
  dir.WriteFile("sub/target", "x");
  fs::create_symlink("target", dir.Path("sub/first"));     // relative to its own directory
  fs::create_symlink("sub/first", dir.Path("second"));     // a link to a link
  fs::create_symlink("sub/missing", dir.Path("dangles"));  // the target may not exist yet
  fs::create_symlink("loop-b", dir.Path("loop-a"));
  fs::create_symlink("loop-a", dir.Path("loop-b"));

  // The walk goes from "second" to "sub/first" and then to "sub/target", the last step read
  // against "sub" rather than the directory of "second".
  auto target = FollowSymlinks(dir.Path("second"));
  ASSERT_TRUE(target.ok()) << target.error().Text();
  EXPECT_EQ(fs::path(*target).lexically_normal(), fs::path(dir.Path("sub/target")));
  auto dangling = FollowSymlinks(dir.Path("dangles"));
  ASSERT_TRUE(dangling.ok());
  EXPECT_EQ(fs::path(*dangling).lexically_normal(), fs::path(dir.Path("sub/missing")));
  auto plain = FollowSymlinks(dir.Path("sub/target"));
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(*plain, dir.Path("sub/target"));
  // lstat does not follow the last element, so the loop is not noticed at once: the walk swaps
  // between the two links until its 40 rounds are used up and ELOOP is reported.
  auto loop = FollowSymlinks(dir.Path("loop-a"));
  EXPECT_FALSE(loop.ok());
  EXPECT_NE(loop.error().Text().find("too many levels of symbolic links"), std::string::npos)
      << loop.error().Text();
}

TEST(CheckCanCreateIn, RefusesADirectoryWithoutWriteRights) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  TempDir dir("pelko-kind-");
  // Mode 0500 lets the owner list and enter the directory but not add to it, so only the W_OK part
  // of the check fails.
  fs::create_directory(dir.Path("closed"));
  ::chmod(dir.Path("closed").c_str(), 0500);
  EXPECT_FALSE(CheckCanCreateIn(dir.path()));
  Error err = CheckCanCreateIn(dir.Path("closed"));
  EXPECT_EQ(err.Text(), "access " + dir.Path("closed") + ": permission denied");
  EXPECT_TRUE(CheckCanCreateIn(dir.Path("missing")));
  ::chmod(dir.Path("closed").c_str(), 0700);
}

}  // namespace
}  // namespace pelko
