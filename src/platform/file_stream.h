#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/streams.h"
#include "platform/handles.h"

namespace pelko {

// Files as byte streams. Platform code: file_stream_posix.cpp here, a *_win32.cpp on Windows.

// An open file, readable and writable. Owns the file unless told otherwise (standard output is
// wrapped without owning it, so closing it twice is harmless).
class FileStream : public SizedReader, public Writer, public Rewinder {
 public:
  FileStream(FileHandle file, std::string path, bool owned = true)
      : fd_(file.native()), path_(std::move(path)), owned_(owned) {}
  ~FileStream() override;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  Result<size_t> Read(char* buf, size_t n) override;
  Result<size_t> Write(std::string_view bytes) override;
  Error Close() override;
  // Back to offset 0; fails for what cannot seek (a pipe, a terminal).
  Error Rewind() override;

  // The open file; no file once closed.
  FileHandle handle() const { return FileHandle::FromNative(fd_); }
  const std::string& path() const { return path_; }
  // The file's size when it is a regular file, -1 otherwise.
  int64_t Size() const override;

 protected:
  int fd() const { return fd_; }

 private:
  int fd_;
  std::string path_;
  bool owned_;
};

// Opens `path` for reading. The error reads like "open PATH: no such file or directory".
Result<std::shared_ptr<FileStream>> OpenForReading(const std::string& path);
// Opens `path` read-write, created when missing (with `mode` before the umask) and truncated.
Result<std::shared_ptr<FileStream>> CreateFile(const std::string& path, int mode = 0666);
// Standard output, not owned: closing it marks it closed for us but leaves fd 1 open. A write
// that fails reports StandardOutputWriteError.
std::shared_ptr<FileStream> StandardOutput();
// Standard error, not owned, in the same way.
std::shared_ptr<FileStream> StandardError();

// A reader of standard output that goes away (`pelko ... | head -n 1`) asks the process to stop
// as an interrupt does: `stop` is called, on the writing thread, when a write to standard output
// finds its reader gone (EPIPE; SIGPIPE is ignored, see interrupt.h). main passes the cancel of
// the process-wide context; call it before any other thread writes.
void OnStandardOutputClosed(std::function<void()> stop);

// The error of a failed write to standard output, given the write's errno (0 when it is not
// known, as after a failed std::cout): "write /dev/stdout: REASON". When the reader has gone and
// a stop was registered, the stop is called and the error is the cancellation error ("write
// /dev/stdout: broken pipe: context canceled"), so that the process ends quietly.
Error StandardOutputWriteError(int errnum);

// Whether the reader of standard output has gone, asked without writing anything. Platform code
// (file_stream_posix.cpp, file_stream_win32.cpp); the stop above is written once for both.
bool StandardOutputReaderGone();

}  // namespace pelko
