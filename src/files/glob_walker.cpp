#include "files/glob_walker.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/directory.h"
#include "platform/pending_file.h"

namespace pelko {

namespace {

// A directory to read: its path as results show it ("" for the current directory) and the
// positions its entries are matched against.
struct DirTask {
  std::string path;
  MatchStates states;
};

void appendChildPath(std::string& out, std::string_view dir, std::string_view name) {
  out.append(dir);
  if (!dir.empty() && dir.back() != '/') out += '/';
  out.append(name);
}

std::string childPath(std::string_view dir, std::string_view name) {
  std::string p;
  p.reserve(dir.size() + 1 + name.size());
  appendChildPath(p, dir, name);
  return p;
}

// The paths one thread found, packed one after another, each ended by a NUL, in blocks that are
// never moved. A vector of strings per thread would grow by copying and fault in several times
// the memory the results need; the strings are made once, at the end, into a vector of the
// exact size.
class FoundPaths {
 public:
  void Add(std::string_view dir, std::string_view name) {
    const size_t size = dir.size() + 1 + name.size() + 1;
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < size) {
      blocks_.emplace_back().reserve(std::max(kBlockSize, size));
    }
    appendChildPath(blocks_.back(), dir, name);
    blocks_.back() += '\0';
    ++count_;
  }
  size_t size() const { return count_; }
  void MoveTo(std::vector<std::string>& out) {
    for (std::string& block : blocks_) {
      for (size_t start = 0; start < block.size();) {
        size_t end = block.find('\0', start);
        out.emplace_back(block, start, end - start);
        start = end + 1;
      }
      std::string().swap(block);  // freed now, so the next strings can reuse its memory
    }
  }

 private:
  // Below malloc's threshold for fresh mappings, so blocks come from (and go back to) the heap.
  static constexpr size_t kBlockSize = size_t{64} * 1024;
  std::vector<std::string> blocks_;
  size_t count_ = 0;
};

// Walks a tree on several threads sharing a stack of directories to read. Each thread keeps its
// own results; directories that cannot be read are skipped.
class Walker {
 public:
  explicit Walker(std::vector<PatternElement> elements) : elements_(std::move(elements)) {}

  std::vector<std::string> Walk(const DirTask& root) {
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
    std::vector<FoundPaths> found(threads);
    {
      Scratch scratch;
      // The root alone first: a walk of one directory starts no thread.
      readDir(root, found[0], scratch);
      stack_ = std::move(scratch.subdirs);
    }
    if (!stack_.empty()) {
      std::vector<std::jthread> helpers;
      for (unsigned i = 1; i < threads; ++i) {
        helpers.emplace_back([this, &out = found[i]] { work(out); });
      }
      work(found[0]);
    }
    size_t total = 0;
    for (const FoundPaths& f : found) total += f.size();
    std::vector<std::string> results;
    results.reserve(total);
    for (FoundPaths& f : found) f.MoveTo(results);
    return results;
  }

 private:
  // One thread per core up to a small cap: each thread costs its start and its own result list,
  // and the walks we serve are short.
  static constexpr unsigned kMaxThreads = 4;
  // Directory entries read per system call; a directory of ~2,000 entries fits in one read.
  static constexpr size_t kDirBufferSize = size_t{64} * 1024;

  // Per-thread buffers, reused for every directory and entry; `name` only grows, so reading
  // names allocates nothing once it has met the longest.
  struct Scratch {
    std::unique_ptr<char[]> entries{new char[kDirBufferSize]};
    std::u32string name;
    MatchStates next;
    std::vector<DirTask> subdirs;
  };

  void work(FoundPaths& out) {
    Scratch scratch;
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      cv_.wait(lock, [&] { return !stack_.empty() || busy_ == 0; });
      if (stack_.empty()) return;  // nothing queued and nobody reading: the walk is over
      DirTask task = std::move(stack_.back());
      stack_.pop_back();
      ++busy_;
      lock.unlock();
      readDir(task, out, scratch);
      lock.lock();
      --busy_;
      for (DirTask& t : scratch.subdirs) stack_.push_back(std::move(t));
      scratch.subdirs.clear();
      if (!stack_.empty() || busy_ == 0) cv_.notify_all();
    }
  }

  // Reads the entries into the thread's own buffer.
  void readDir(const DirTask& task, FoundPaths& out, Scratch& scratch) {
    const uint32_t end = static_cast<uint32_t>(elements_.size());
    ReadDirectory(
        task.path, scratch.entries.get(), kDirBufferSize, [&](const DirectoryEntry& entry) {
          std::string_view name = entry.name();
          if (scratch.name.size() < name.size()) scratch.name.resize(name.size());
          const std::u32string_view folded(scratch.name.data(),
                                           DecodeFolded(name, scratch.name.data()));
          bool matched = false;
          scratch.next.clear();
          for (uint32_t s : task.states) {
            if (elements_[s].anyDirectories) {
              scratch.next.push_back(s);  // this entry may be one of the run's directories
            } else if (elements_[s].Matches(folded)) {
              if (s + 1 == end) {
                matched = true;
              } else {
                scratch.next.push_back(s + 1);
              }
            }
          }
          // A result still being written (or left by a killed run) is never a file to process.
          if (matched && !IsPendingFileName(name)) out.Add(task.path, name);
          if (!scratch.next.empty() && entry.IsDirectory()) {
            CloseOver(scratch.next, elements_);
            scratch.subdirs.push_back(DirTask{childPath(task.path, name), scratch.next});
          }
        });
  }

  const std::vector<PatternElement> elements_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<DirTask> stack_;  // depth first keeps it short
  int busy_ = 0;
};

}  // namespace

std::vector<std::string> WalkMatches(std::string root, std::vector<PatternElement> elements) {
  MatchStates start{0};
  CloseOver(start, elements);
  return Walker(std::move(elements)).Walk(DirTask{std::move(root), std::move(start)});
}

}  // namespace pelko
