// Measures the full sender stack (response checking, authorisation with the token cache, retry,
// cancellation, user agent, libcurl) against a local cpp-httplib server on loopback:
//   1. sequential requests: requests per second and CPU time per request of this process;
//   2. 30 threads sharing one stack: requests per second and connections the server accepted.
// Usage: transport_bench [sequential-requests] [requests-per-thread]

#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "client/request_builder.h"
#include "client/sender_stack.h"
#include "net/curl_http_doer.h"
#include "testing/local_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// CPU time of the calling thread: the client's own work, since libcurl runs on the caller.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// CPU time of the whole process: client and in-process server together.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto s = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return s(u.ru_utime) + s(u.ru_stime);
}

bool Get(pelko::HttpDoer& stack, const std::string& url) {
  auto r = pelko::newRequest(pelko::Context::Background(), "GET", url).issue(stack);
  return r.ok() && r->statusCode == 200;
}

}  // namespace

int main(int argc, char** argv) {
  const int sequential = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int perThread = argc > 2 ? std::atoi(argv[2]) : 100;
  constexpr int kThreads = 30;

  pelko::LocalServer server([](httplib::Server& s) {
    s.Post("/oauth/token", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"access_token":"bench-token","expires_in":3600})", "application/json");
    });
    s.Get("/documents", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"documents":[{"id":"1","name":"a.pdf"}]})", "application/json");
    });
  });
  auto platform = std::make_shared<pelko::CurlHttpDoer>(pelko::CurlHttpDoerOptions{"", 10000});
  auto stack = pelko::NewSenderStack(platform, server.url(), "bench-id", "bench-secret", nullptr);
  const std::string url = server.url() + "/documents";
  if (!Get(*stack, url)) {  // warm up: token, connection
    std::fprintf(stderr, "first request failed\n");
    return 1;
  }

  int failures = 0;
  double cpu0 = CpuSeconds();
  double thread0 = ThreadCpuSeconds();
  auto t0 = Clock::now();
  for (int i = 0; i < sequential; ++i) failures += Get(*stack, url) ? 0 : 1;
  double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  double cpu = CpuSeconds() - cpu0;
  double clientCpu = ThreadCpuSeconds() - thread0;
  std::printf(
      "sequential: %d requests in %.3f s = %.0f req/s; CPU per request %.1f us in the client "
      "thread, %.1f us for the whole process (with the server)\n",
      sequential, wall, sequential / wall, clientCpu / sequential * 1e6, cpu / sequential * 1e6);

  int before = server.Connections();
  std::atomic<int> threadFailures{0};
  t0 = Clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < perThread; ++i) threadFailures += Get(*stack, url) ? 0 : 1;
    });
  }
  for (auto& t : threads) t.join();
  wall = std::chrono::duration<double>(Clock::now() - t0).count();
  int total = kThreads * perThread;
  std::printf(
      "%d threads: %d requests in %.3f s = %.0f req/s, connections opened %d "
      "(before: %d)\n",
      kThreads, total, wall, total / wall, server.Connections() - before, before);
  std::printf("failures: %d\n", failures + threadFailures.load());
  return failures + threadFailures.load() == 0 ? 0 : 1;
}
