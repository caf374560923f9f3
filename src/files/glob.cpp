#include "files/glob.h"

#include <utf8proc.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "platform/directory.h"
#include "platform/home_directory.h"
#include "platform/pending_file.h"

namespace pelko {

const Error& ErrFileNotExist() {
  static const Error err = Error::New("file does not exist");
  return err;
}

namespace {

// ---- Case-insensitive element matching ----------------------------------------------------

// The case-folded form of a character: ASCII by arithmetic, the rest by Unicode's simple mappings
// (lower of upper, which joins forms like final sigma and the Kelvin sign with their letters).
char32_t fold(char32_t c) {
  if (c < 0x80) return c + (c - U'A' < 26u ? U'a' - U'A' : 0);
  return static_cast<char32_t>(utf8proc_tolower(utf8proc_toupper(static_cast<int32_t>(c))));
}

// Decodes `s` into folded characters at `out`, which has room for s.size() of them (never
// fewer bytes than characters), and returns how many it wrote. A byte that is not valid UTF-8
// becomes a lone surrogate code, which no valid character decodes to, so it matches only the
// same byte.
size_t decodeFolded(std::string_view s, char32_t* out) {
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  char32_t* w = out;
  size_t i = 0;
  while (i < s.size()) {
    // Names are mostly ASCII: fold whole runs in a tight loop.
    while (i < s.size() && p[i] < 0x80) *w++ = fold(p[i++]);
    if (i == s.size()) break;
    utf8proc_int32_t cp;
    utf8proc_ssize_t n = utf8proc_iterate(p + i, static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    if (n > 0) {
      *w++ = fold(static_cast<char32_t>(cp));
      i += static_cast<size_t>(n);
    } else {
      *w++ = 0xDC00 + p[i++];
    }
  }
  return static_cast<size_t>(w - out);
}

// One element of the pattern after the walk root: a run of directories ("**" followed by more
// elements), or a name pattern where "*" stands for any run of characters.
struct Element {
  bool anyDirectories = false;
  // The folded text between the stars; one piece when there is no star, else the first piece
  // is a prefix and the last a suffix (either may be empty).
  std::vector<std::u32string> pieces;

  bool Matches(std::u32string_view name) const {
    if (pieces.size() == 1) return name == pieces[0];
    const std::u32string& prefix = pieces.front();
    const std::u32string& suffix = pieces.back();
    if (name.size() < prefix.size() + suffix.size()) return false;
    if (name.substr(0, prefix.size()) != prefix) return false;
    if (name.substr(name.size() - suffix.size()) != suffix) return false;
    // The middle pieces, leftmost first, which is enough when "*" is the only wildcard.
    std::u32string_view middle =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    for (size_t i = 1; i + 1 < pieces.size(); ++i) {
      size_t at = middle.find(pieces[i]);
      if (at == std::u32string_view::npos) return false;
      middle.remove_prefix(at + pieces[i].size());
    }
    return true;
  }
};

Element compileElement(std::string_view text, bool last) {
  Element e;
  if (text == "**" && !last) {
    e.anyDirectories = true;
    return e;
  }
  std::u32string folded(text.size(), U'\0');
  folded.resize(decodeFolded(text, folded.data()));
  size_t start = 0;
  for (;;) {
    size_t star = folded.find(U'*', start);
    e.pieces.push_back(folded.substr(start, star - start));
    if (star == std::u32string::npos) break;
    start = star + 1;
  }
  return e;
}

// Positions in the element list still to be matched, sorted. Where a position is a run of
// directories, the position after it is in the set too, since the run may be empty.
using States = std::vector<uint32_t>;

void closeOver(States& states, const std::vector<Element>& elements) {
  for (size_t i = 0; i < states.size(); ++i) {
    if (elements[states[i]].anyDirectories) states.push_back(states[i] + 1);
  }
  std::sort(states.begin(), states.end());
  states.erase(std::unique(states.begin(), states.end()), states.end());
}

// ---- The walk ---------------------------------------------------------------------------

// A directory to read: its path as results show it ("" for the current directory) and the
// positions its entries are matched against.
struct DirTask {
  std::string path;
  States states;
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
  static constexpr size_t kBlockSize = 64 * 1024;
  std::vector<std::string> blocks_;
  size_t count_ = 0;
};

// Walks a tree on several threads sharing a stack of directories to read. Each thread keeps its
// own results; directories that cannot be read are skipped.
class Walker {
 public:
  explicit Walker(std::vector<Element> elements) : elements_(std::move(elements)) {}

  std::vector<std::string> Walk(DirTask root) {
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
  static constexpr size_t kDirBufferSize = 64 * 1024;

  // Per-thread buffers, reused for every directory and entry; `name` only grows, so reading
  // names allocates nothing once it has met the longest.
  struct Scratch {
    std::unique_ptr<char[]> entries{new char[kDirBufferSize]};
    std::u32string name;
    States next;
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
                                           decodeFolded(name, scratch.name.data()));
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
            closeOver(scratch.next, elements_);
            scratch.subdirs.push_back(DirTask{childPath(task.path, name), scratch.next});
          }
        });
  }

  const std::vector<Element> elements_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<DirTask> stack_;  // depth first keeps it short
  int busy_ = 0;
};

// ---- From pattern to mask ---------------------------------------------------------------

std::vector<std::string_view> splitElements(std::string_view s, std::string_view separators) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t at = s.find_first_of(separators, start);
    out.push_back(s.substr(start, at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isNameChar(char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '_'; }

// The variable named by an element "$NAME" or "$(NAME)", where NAME is a letter followed by one
// or more letters, digits or underscores.
std::optional<std::string> environmentReference(std::string_view element) {
  if (element.size() < 2 || element[0] != '$') return std::nullopt;
  std::string_view name = element.substr(1);
  if (name.front() == '(') {
    if (name.size() < 2 || name.back() != ')') return std::nullopt;
    name = name.substr(1, name.size() - 2);
  }
  if (name.size() < 2 || !isLetter(name[0]) || !std::all_of(name.begin(), name.end(), isNameChar)) {
    return std::nullopt;
  }
  return std::string(name);
}

std::string_view trimEnds(std::string_view s, std::string_view chars) {
  size_t first = s.find_first_not_of(chars);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(chars) - first + 1);
}

// The pattern with "~" and variables expanded, joined with "/" and cleaned: empty and "."
// elements dropped. The leading "" stands for the root of an absolute mask.
std::vector<std::string> buildMask(std::string_view pattern) {
  std::string joined;
  if (!pattern.empty() && (pattern[0] == '/' || pattern[0] == '\\')) joined = "/";
  std::vector<std::string_view> elements = splitElements(pattern, "/\\");
  for (size_t i = 0; i < elements.size(); ++i) {
    std::string expanded(elements[i]);
    if (i == 0 && expanded == "~") {
      // Without a home directory "~" stays as written and names nothing, rather than
      // turning the pattern into one relative to the current directory.
      if (Result<std::string> home = HomeDirectory(); home.ok()) {
        expanded = *home;
      } else if (std::optional<std::string> account = AccountHomeDirectory()) {
        expanded = *account;
      }
    } else if (std::optional<std::string> name = environmentReference(expanded)) {
      const char* value = std::getenv(name->c_str());
      expanded = trimEnds(value != nullptr ? value : "", "()\"");
    }
    if (expanded.empty()) continue;
    if (!joined.empty() && joined.back() != '/') joined += '/';
    joined += expanded;
  }
  std::vector<std::string> mask;
  if (!joined.empty() && joined[0] == '/') mask.emplace_back();
  for (std::string_view e : splitElements(joined, "/")) {
    if (!e.empty() && e != ".") mask.emplace_back(e);
  }
  return mask;
}

}  // namespace

Result<std::vector<std::string>> Glob(const std::string& pattern) {
  if (pattern.find('*') == std::string::npos) {
    // Whatever the system can report on, a dangling symbolic link included, is a file here.
    std::error_code err;
    std::filesystem::file_status status = std::filesystem::symlink_status(pattern, err);
    if (err || status.type() == std::filesystem::file_type::not_found) return ErrFileNotExist();
    return std::vector<std::string>{pattern};
  }

  std::vector<std::string> mask = buildMask(pattern);
  const size_t firstWild = static_cast<size_t>(
      std::find_if(mask.begin(), mask.end(),
                   [](const std::string& e) { return e.find('*') != std::string::npos; }) -
      mask.begin());
  // firstWild is a real element: starred elements are never expanded away.

  // The root as results show it: "" for the current directory, "/" for the file system's root.
  std::string root;
  for (size_t i = 0; i < firstWild; ++i) {
    if (mask[i].empty()) {
      root = "/";
      continue;
    }
    if (!root.empty() && root.back() != '/') root += '/';
    root += mask[i];
  }
  std::vector<Element> elements;
  for (size_t i = firstWild; i < mask.size(); ++i) {
    elements.push_back(compileElement(mask[i], i + 1 == mask.size()));
  }
  States start{0};
  closeOver(start, elements);
  return Walker(std::move(elements)).Walk(DirTask{std::move(root), std::move(start)});
}

Result<std::vector<std::string>> GlobMany(const std::vector<std::string>& patterns) {
  std::vector<std::string> files;
  for (const std::string& pattern : patterns) {
    Result<std::vector<std::string>> matched = Glob(pattern);
    if (!matched.ok()) return matched.error();
    if (files.empty()) {
      files = std::move(matched).value();  // the usual single pattern: no second list
      continue;
    }
    files.insert(files.end(), std::make_move_iterator(matched->begin()),
                 std::make_move_iterator(matched->end()));
  }
  return files;
}

}  // namespace pelko
