#include "commands/console_secret_reader.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "base/streams.h"
#include "platform/console.h"
#include "platform/detached_thread.h"
#include "platform/file_stream.h"
#include "platform/terminal.h"

namespace pelko {

namespace {

constexpr size_t kMaxLine = size_t{64} * 1024;

// Reads one byte at a time so nothing beyond the line is taken from `in`: the next prompt reads
// straight from standard input.
Result<bool> readByte(Reader& in, char* c) {
  auto n = in.Read(c, 1);
  if (!n.ok()) return n.error();
  return *n == 1;
}

std::shared_ptr<Reader> standardInput() {
  return std::make_shared<FileStream>(FileHandle::StandardInput(), "/dev/stdin", false);
}

// One line of `in`: carriage returns dropped, the line feed ending it and not part of it; the
// end of input ends it too, but is an error before any byte. `in` is shared with the reading
// thread, which an interrupt may leave behind.
Result<std::string> readSecretLine(const Context& ctx, const std::shared_ptr<Reader>& in) {
  auto secret = std::make_shared<std::string>();
  Error err = ConsoleSecretReader::runWithCtx(ctx, [secret, in]() -> Error {
    std::string text;
    char c;
    for (;;) {
      auto got = readByte(*in, &c);
      if (!got.ok()) return got.error();
      if (!*got) {
        if (text.empty()) return Error::New("EOF");
        break;
      }
      if (c == '\n') break;
      if (c != '\r') text.push_back(c);
    }
    *secret = std::move(text);
    return Error();
  });
  if (err) return err;
  return *secret;
}

std::string trimSpace(const std::string& s) {
  const char* ws = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

}  // namespace

Error ConsoleSecretReader::runWithCtx(const Context& ctx, std::function<Error()> read) {
  struct Shared {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    bool canceled = false;
    Error err;
  };
  auto shared = std::make_shared<Shared>();
  const bool started = StartDetachedThread([shared, read = std::move(read)] {
    Error err = read();
    std::lock_guard<std::mutex> lock(shared->mu);
    shared->err = err;
    shared->done = true;
    shared->cv.notify_all();
  });
  if (!started) return Error::New("cannot start a thread to read the console");
  CancelCallbackScope onCancel(ctx, [shared] {
    std::lock_guard<std::mutex> lock(shared->mu);
    shared->canceled = true;
    shared->cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(shared->mu);
  shared->cv.wait(lock, [&] { return shared->done || shared->canceled; });
  if (shared->done) return shared->err;
  return ctx.Err();
}

Result<std::string> ConsoleSecretReader::ReadLine(const Context& ctx) {
  auto line = std::make_shared<std::string>();
  Error err = runWithCtx(ctx, [line, in = standardInput()]() -> Error {
    std::string text;
    char c;
    for (;;) {
      auto got = readByte(*in, &c);
      if (!got.ok()) return got.error();
      if (!*got || c == '\n') break;
      if (text.size() >= kMaxLine) return Error::New("line too long");
      text.push_back(c);
    }
    *line = trimSpace(text);
    return Error();
  });
  if (err) return err;
  return *line;
}

Result<std::string> ConsoleSecretReader::ReadSecret(const Context& ctx) {
  if (!IsTerminal(FileHandle::StandardInput())) return Error::New(kErrNotATerminal);
  auto console = SecretConsole::Open();
  if (!console.ok()) return console.error();
  auto secret = readSecretLine(ctx, *console);
  (*console)->Restore();
  return secret;
}

Result<std::string> ConsoleSecretReader::ReadSecretFromStdin(const Context& ctx) {
  return readSecretLine(ctx, standardInput());
}

}  // namespace pelko
