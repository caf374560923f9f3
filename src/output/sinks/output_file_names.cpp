/*
 * Works out where each input's result goes and checks that those places do not clash with the
 * inputs. Naming is purely lexical: both naming functions end in CleanPath, so their results can
 * be compared as strings with inputs cleaned the same way. The checks that guard against
 * overwriting also compare file identity through StatFile, which finds one file behind two
 * spellings or links. No state is kept between calls, and only the directory functions at the end
 * change the disk.
 */
#include "output/sinks/output_file_names.h"

#include <filesystem>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/utf8_path.h"
#include "platform/file_identity.h"
#include "platform/pending_file.h"

namespace pelko {

namespace {

// Lexical cleaning: repeated separators and "." elements go, ".." takes back the element before
// it where there is one; an empty result is ".".
std::string CleanPath(std::string_view path) {
  const bool rooted = !path.empty() && path.front() == '/';
  std::vector<std::string_view> parts;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == ".") continue;
    // ".." drops the last kept element, so "a/b/../c" becomes "a/c". In a relative path a ".."
    // with nothing to drop must stay: "../../x" comes out unchanged, and
    // CheckInputsBelowCurrentDirectory relies on seeing that prefix.
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      if (rooted) continue;  // nothing above the root
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

bool StatFile(const std::string& path, FileId& id) {
  std::optional<FileId> found = FileIdentity(path);
  if (!found) return false;
  id = *found;
  return true;
}

}  // namespace

std::string replaceFileExtension(const std::string& path, const std::string& extension) {
  std::string_view full = path;
  while (full.size() > 1 && full.back() == '/') full.remove_suffix(1);
  if (full.empty()) full = ".";
  size_t slash = full.rfind('/');
  std::string_view name = slash == std::string_view::npos ? full : full.substr(slash + 1);
  std::string_view dir =
      slash == std::string_view::npos ? std::string_view() : full.substr(0, slash);
  if (name.empty()) name = "/";  // the path was the root itself

  // Only the last dot of the file name counts: "a.tar.gz" with ".json" gives "a.tar.json", and a
  // dot in a directory name is not looked at. A name whose only dot comes first, such as ".env",
  // keeps nothing and becomes ".json".
  size_t dot = name.rfind('.');
  std::string newName(dot == std::string_view::npos ? name : name.substr(0, dot));
  newName += extension;

  // With a slash found, an empty `dir` means the file sits in the root ("/x.pdf"). CleanPath would
  // turn that empty string into "." and make the result relative, so "/" is passed instead.
  std::string cleanDir = slash == std::string_view::npos ? "." : CleanPath(dir.empty() ? "/" : dir);
  return CleanPath(cleanDir + "/" + newName);
}

std::string OutputFileFor(const std::string& input, const std::string& extension,
                          const std::string& outputDir) {
  if (outputDir.empty()) return replaceFileExtension(input, extension);
  // Joining before cleaning lets a leading ".." eat into the directory: "../x.pdf" under "out"
  // gives "out/../x.json", which is "x.json". Hence the check on inputs that has to come first.
  return CleanPath(outputDir + "/" + replaceFileExtension(CleanPath(input), extension));
}

bool IsOutputUpToDate(const std::string& input, const std::string& output) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path out = Utf8Path(output);
  // On failure file_size returns the largest value, not 0, so `ec` has to be tested after it.
  if (!fs::is_regular_file(out, ec) || fs::file_size(out, ec) == 0 || ec) return false;
  const fs::file_time_type outputTime = fs::last_write_time(out, ec);
  if (ec) return false;
  const fs::file_time_type inputTime = fs::last_write_time(Utf8Path(input), ec);
  // Equal times count as up to date, as file systems with coarse time stamps can give both files
  // the same one.
  return !ec && outputTime >= inputTime;
}

Error CheckInputsBelowCurrentDirectory(const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    std::string cleaned = CleanPath(input);
    // The slash is part of the comparison so that a name like "..data/x.pdf", which is below the
    // current directory, passes. CleanPath never returns an empty string, which makes front()
    // valid.
    bool above = cleaned == ".." || cleaned.compare(0, 3, "../") == 0;
    if (cleaned.front() == '/' || above) {
      return Error::New("--output-dir needs inputs below the current directory, not '" + input +
                        "'");
    }
  }
  return Error();
}

Error CheckOutputsDoNotReplaceInputs(const std::vector<std::string>& inputs,
                                     const std::string& extension, const std::string& outputDir) {
  struct Input {
    const std::string* name;
    std::string cleaned;
    bool exists;
    FileId id;
  };
  std::vector<Input> all;
  all.reserve(inputs.size());
  // The keys are views into the `cleaned` strings in `all`, so `all` must not grow or change once
  // this map is being filled; that is why a second loop fills it.
  std::unordered_map<std::string_view, size_t> byPath;
  std::map<FileId, size_t> byId;
  for (const std::string& name : inputs) {
    Input in{&name, CleanPath(name), false, {}};
    in.exists = StatFile(name, in.id);
    all.push_back(std::move(in));
  }
  for (size_t i = 0; i < all.size(); ++i) {
    // emplace keeps the first entry, so an input listed twice is reported by its earlier name.
    byPath.emplace(all[i].cleaned, i);
    if (all[i].exists) byId.emplace(all[i].id, i);
  }
  for (const Input& in : all) {
    std::string output = OutputFileFor(*in.name, extension, outputDir);
    const Input* replaced = nullptr;
    // The name is tried first because it also matches an input that does not exist; identity then
    // finds an existing output that is an input under another name.
    if (auto it = byPath.find(output); it != byPath.end()) {
      replaced = &all[it->second];
    } else if (FileId id; StatFile(output, id)) {
      if (auto found = byId.find(id); found != byId.end()) replaced = &all[found->second];
    }
    if (replaced == nullptr) continue;
    bool self =
        replaced->cleaned == in.cleaned || (in.exists && replaced->exists && replaced->id == in.id);
    std::string what = self ? "the input" : "the input '" + *replaced->name + "'";
    return Error::New("the output file for '" + *in.name + "' would replace " + what +
                      "; use -o to write the results elsewhere");
  }
  return Error();
}

Error CheckOutputFileIsNotAnInput(const std::string& outputFile, bool multiFileOut,
                                  const std::vector<std::string>& patterns) {
  FileId output;
  // An output that cannot be looked at has no identity to compare, so it passes.
  if (multiFileOut || outputFile.empty() || outputFile == "-" || !StatFile(outputFile, output)) {
    return Error();
  }
  for (const std::string& pattern : patterns) {
    FileId input;
    if (pattern.find('*') != std::string::npos || !StatFile(pattern, input)) continue;
    if (input == output) {
      return Error::New("the output file '" + outputFile + "' is also the input '" + pattern +
                        "'; choose another output file");
    }
  }
  return Error();
}

void RemoveAbandonedOutputs(const std::vector<std::string>& outputs) {
  // A set, so a directory shared by many outputs is scanned once.
  std::set<std::string> directories;
  for (const std::string& output : outputs) {
    directories.insert(std::filesystem::path(output).parent_path().string());
  }
  for (const std::string& dir : directories) (void)RemoveAbandonedPendingFiles(dir);
}

Error MakeOutputDirectories(const std::string& path) {
  const std::filesystem::path dir = Utf8Path(path).parent_path();
  std::error_code ec;
  // A bare file name has an empty parent and needs no directory. Directories that already exist
  // are no error.
  if (!dir.empty()) std::filesystem::create_directories(dir, ec);  // 0777 less the umask
  if (ec)
    return SystemError("mkdir", std::filesystem::path(path).parent_path().string(), ec.value());
  return Error();
}

}  // namespace pelko
