#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/file_stream.h"
#include "platform/file_utils.h"

namespace pelko {

bool IsNotExist(const Error& err) { return err.As<NotExistError>() != nullptr; }

namespace {

Error PathError(const std::string& op, const std::string& path, int err) {
  Error system = SystemError(op, path, err);
  if (err != ENOENT) return system;
  return Error::Typed(system.Text(), NotExistError{});
}

}  // namespace

Result<bool> DirectoryOrFileExists(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT) return false;
  return Result<bool>(false, SystemError("stat", path, errno));
}

Error CreateDirectoryIfNotExists(const std::string& path, int mode) {
  auto exists = DirectoryOrFileExists(path);
  if (!exists.ok()) return exists.error();
  if (*exists) return Error();
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0) return PathError("mkdir", path, errno);
  return Error();
}

Result<std::shared_ptr<FileStream>> OpenForWriting(const std::string& name) {
  if (name.empty() || name == "-") return StandardOutput();
  return CreateFile(name, 0666);
}

Result<std::string> ReadWholeFile(const std::string& path, size_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return PathError("open", path, errno);
  FileStream file(FileHandle::FromNative(fd), path);
  std::string out;
  char buf[64 * 1024];
  for (;;) {
    auto n = file.Read(buf, sizeof buf);
    if (!n.ok()) return n.error();
    if (*n == 0) return out;
    if (*n > limit - out.size()) {
      return Error::New("read " + path + ": larger than " + std::to_string(limit) + " bytes");
    }
    out.append(buf, *n);
  }
}

Error ReplaceFile(const std::string& path, const std::string& bytes, int mode) {
  std::string dir = std::filesystem::path(path).parent_path().string();
  std::string temp = (dir.empty() ? std::string(".") : dir) + "/." +
                     std::filesystem::path(path).filename().string() + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return PathError("open", temp, errno);
  auto fail = [&](const std::string& op, int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    return SystemError(op, temp, err);
  };
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) return fail("chmod", errno);
  FileStream file(FileHandle::FromNative(fd), temp, false);
  auto written = file.Write(bytes);
  if (!written.ok()) {
    ::close(fd);
    ::unlink(temp.c_str());
    return written.error();
  }
  if (::fsync(fd) != 0) return fail("sync", errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return SystemError("close", temp, err);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return SystemError("rename", path, err);
  }
  // Make the rename itself durable. A failure here leaves the new file in place and readable,
  // so it is not reported.
  int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    (void)::fsync(dirFd);
    ::close(dirFd);
  }
  return Error();
}

int NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // A mask of 022 gives 0644, and 077 gives 0600.
  return static_cast<int>(0666 & ~mask);
}

}  // namespace pelko
