#pragma once

// What the soak and interrupt tests share: a work tree of numbered invoices, the analysis of the
// emulator's request log (attempts per request, faults injected), and the sweep for secrets over
// everything a run produced.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "emulator_fixture.h"
#include "test_files.h"

namespace pelko::e2e {

// A number from the environment, or `fallback` when unset or not a positive number. The CI
// suite runs the defaults; tests/soak/run sets the full sizes.
int EnvCount(const char* name, int fallback);

// `count` small text files dir/f0000.txt ..., file i holding "Invoice Number: INV-i", and the
// text each one holds, by file name.
std::map<std::string, std::string> MakeInvoices(const std::filesystem::path& dir, int count);

// One logical request of a run: every attempt the service saw of it, in arrival order. An upload
// is told from another by its body (each input is unique), any other request by method and path.
//
// libcurl repeats a request at once, on a new connection, when a kept-alive connection it reused
// turns out closed before any answer (the usual fate of an idle connection the server dropped);
// such a repeat is part of the same attempt, so pelko's attempts are the service's attempts less
// the drops on reused connections.
struct RequestAttempts {
  std::string key;
  std::vector<const LoggedRequest*> attempts;
  int clientAttempts = 0;

  bool Succeeded() const;
  // The text pelko reports when this request failed for good.
  std::string FailureText() const;
};

struct TrafficSummary {
  std::vector<RequestAttempts> requests;
  long attempts = 0;
  long errorsInjected = 0;  // 503 answers
  long dropsInjected = 0;   // connections closed without an answer
  int mostAttempts = 0;     // pelko's attempts, see RequestAttempts
  std::string mostAttemptsKey;
  long silentRepeats = 0;     // libcurl's repeats after a drop on a reused connection
  long documentsCreated = 0;  // uploads the service answered with success
  long deletesTried = 0;      // documents whose deletion was asked for
  long deletesFailed = 0;     // ... and never answered with success
  // Requests whose every allowed attempt failed: the run had to fail on one of them.
  std::vector<const RequestAttempts*> exhausted;
};

// `log` must outlive the summary (it points into it). `allowedAttempts` is one first try plus
// the retries the schedule allows.
TrafficSummary Summarise(const std::vector<LoggedRequest>& log, int allowedAttempts);

// The client secret and every bearer token the service saw in `log`.
std::vector<std::string> SecretsIn(const std::vector<LoggedRequest>& log,
                                   const std::string& clientSecret);

// Every file under `root` (recursively) and every extra text that holds one of `secrets`, as
// "where: secret" lines; empty when nothing leaked.
std::vector<std::string> FindSecrets(const std::vector<std::string>& secrets,
                                     const std::filesystem::path& root,
                                     const std::map<std::string, std::string>& texts);

}  // namespace pelko::e2e
