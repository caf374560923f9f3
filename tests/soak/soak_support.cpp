/*
 * Prepares the soak tests' input and judges their runs from the emulator's log and the files left
 * on disk. The log goes through two passes: the first groups attempts into logical requests and
 * counts injected faults, the second derives per-request results once the groups are complete. The
 * summary holds pointers into the log and into its own request list, so the log must stay alive
 * and unchanged while the summary is used. The secret sweep takes its search list from the same
 * log, so it also covers tokens issued during the run.
 */
#include "soak_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unordered_map>

namespace pelko::e2e {

namespace fs = std::filesystem;

int EnvCount(const char* name, int fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr) return fallback;
  // Text with no leading number gives 0 here, so "abc", "0" and "-5" all fall back, while "12x"
  // counts as 12.
  int n = std::atoi(value);
  return n > 0 ? n : fallback;
}

std::map<std::string, std::string> MakeInvoices(const fs::path& dir, int count) {
  fs::create_directories(dir);
  std::map<std::string, std::string> texts;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%04d.txt", i);
    std::string text = "INVOICE\nInvoice Number: INV-" + std::to_string(i) + "\n";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // next one starts; binary mode keeps its bytes equal to the text returned.
    std::ofstream(dir / name, std::ios::binary) << text;
    texts[name] = text;
  }
  return texts;
}

namespace {

// Any other status counts as success here, even a 404.
bool Failed(const LoggedRequest& r) { return r.dropped || r.status == 503; }

}  // namespace

bool RequestAttempts::Succeeded() const { return !Failed(*attempts.back()); }

std::string RequestAttempts::FailureText() const {
  // A dropped connection is libcurl's "Empty reply from server"; pelko reports the last attempt.
  return attempts.back()->dropped ? "Empty reply from server" : "Unexpected HTTP response 503";
}

TrafficSummary Summarise(const std::vector<LoggedRequest>& log, int allowedAttempts) {
  TrafficSummary summary;
  std::unordered_map<std::string, size_t> index;
  for (const auto& r : log) {
    std::string key = r.method + " " + r.path;
    if (r.method == "POST" && r.path == "/documents") key += " " + r.body.value_or("");
    // The map holds positions, not pointers, because the vector may move its elements as it grows.
    auto [at, fresh] = index.try_emplace(key, summary.requests.size());
    if (fresh) summary.requests.push_back({key, {}});
    RequestAttempts& request = summary.requests[at->second];
    request.attempts.push_back(&r);
    // A drop on a reused connection, then a 503 and a 201 on new ones, make three attempts but
    // only two client attempts.
    if (r.dropped && !r.newConnection) {
      ++summary.silentRepeats;
    } else {
      ++request.clientAttempts;
    }
    ++summary.attempts;
    if (r.dropped) ++summary.dropsInjected;
    if (r.status == 503) ++summary.errorsInjected;
  }
  // This waits until the list has stopped growing, since `exhausted` keeps pointers to its
  // elements.
  for (const auto& request : summary.requests) {
    int n = request.clientAttempts;
    if (n > summary.mostAttempts) {
      summary.mostAttempts = n;
      // An upload's key contains its body, so only the first line is shown.
      summary.mostAttemptsKey = request.key.substr(0, request.key.find('\n')) + ", answers:";
      for (const auto* a : request.attempts) {
        summary.mostAttemptsKey += a->dropped ? " dropped" : " " + std::to_string(a->status);
      }
    }
    const LoggedRequest& first = *request.attempts.front();
    if (first.method == "POST" && first.path == "/documents" && request.Succeeded()) {
      ++summary.documentsCreated;
    }
    if (first.method == "DELETE" && first.path.rfind("/documents/", 0) == 0) {
      ++summary.deletesTried;
      summary.deletesFailed += !request.Succeeded();
    }
    if (n == allowedAttempts && !request.Succeeded()) summary.exhausted.push_back(&request);
  }
  return summary;
}

std::vector<std::string> SecretsIn(const std::vector<LoggedRequest>& log,
                                   const std::string& clientSecret) {
  std::vector<std::string> secrets{clientSecret};
  for (const auto& r : log) {
    auto auth = r.Header("authorization");
    const std::string bearer = "Bearer ";
    if (!auth || auth->compare(0, bearer.size(), bearer) != 0) continue;
    std::string token = auth->substr(bearer.size());
    if (!token.empty() && std::find(secrets.begin(), secrets.end(), token) == secrets.end()) {
      secrets.push_back(token);
    }
  }
  return secrets;
}

std::vector<std::string> FindSecrets(const std::vector<std::string>& secrets, const fs::path& root,
                                     const std::map<std::string, std::string>& texts) {
  std::vector<std::string> found;
  auto sweep = [&](const std::string& where, const std::string& bytes) {
    for (const auto& secret : secrets) {
      if (bytes.find(secret) != std::string::npos) found.push_back(where + ": " + secret);
    }
  };
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) sweep(entry.path().string(), ReadFile(entry.path()));
  }
  for (const auto& [where, bytes] : texts) sweep(where, bytes);
  return found;
}

}  // namespace pelko::e2e
