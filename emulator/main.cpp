// pelko-emulator: the local stand-in for the document-processing service, for tests, benchmarks
// and the demo. Serves until SIGINT or SIGTERM, then exits 0.

#include <signal.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "emulator_server.h"

namespace {

// Exit status when the port is taken, so that a test fixture can wait for it and try again.
constexpr int kExitPortInUse = 3;

constexpr char kUsage[] =
    "usage: pelko-emulator [--port N] [--host ADDRESS] [--cert FILE --key FILE]\n"
    "                      [--client-id ID] [--client-secret SECRET]\n"
    "                      [--token-lifetime SECONDS] [--latency-ms N]\n"
    "Serves the service contract in memory on ADDRESS (127.0.0.1) and PORT (0: a free one), over\n"
    "HTTPS with --cert and --key. Prints \"listening on ADDRESS:PORT\" first. The test interface\n"
    "under /_control/ is described in emulator/README.md. Exit status 3: the port is taken.\n";

bool ParseInt(const std::string& text, int& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Fills `options` from the command line; false (with a message printed) when it is not usable.
bool ParseArguments(int argc, char** argv, pelko::emulator::EmulatorOptions& options) {
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    std::string value;
    if (size_t eq = flag.find('='); eq != std::string::npos) {
      value = flag.substr(eq + 1);
      flag.resize(eq);
    } else if (flag != "--help" && i + 1 < argc) {
      value = argv[++i];
    } else if (flag != "--help") {
      std::cerr << "pelko-emulator: " << flag << " needs a value\n" << kUsage;
      return false;
    }
    bool ok = true;
    if (flag == "--help") {
      std::cout << kUsage;
      std::exit(0);
    } else if (flag == "--port") {
      ok = ParseInt(value, options.port) && options.port >= 0 && options.port <= 65535;
    } else if (flag == "--host") {
      options.host = value;
    } else if (flag == "--cert") {
      options.certFile = value;
    } else if (flag == "--key") {
      options.keyFile = value;
    } else if (flag == "--client-id") {
      options.credentials.clientId = value;
    } else if (flag == "--client-secret") {
      options.credentials.clientSecret = value;
    } else if (flag == "--token-lifetime") {
      ok = ParseInt(value, options.credentials.tokenLifetimeSeconds);
    } else if (flag == "--latency-ms") {
      ok = ParseInt(value, options.latencyMs) && options.latencyMs >= 0;
    } else {
      std::cerr << "pelko-emulator: unknown flag " << flag << "\n" << kUsage;
      return false;
    }
    if (!ok) {
      std::cerr << "pelko-emulator: bad value '" << value << "' for " << flag << "\n";
      return false;
    }
  }
  if (options.certFile.empty() != options.keyFile.empty()) {
    std::cerr << "pelko-emulator: --cert and --key go together\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  pelko::emulator::EmulatorOptions options;
  if (!ParseArguments(argc, argv, options)) return 2;

  // Block the stop signals in every thread (the server's threads inherit the mask) and wait for
  // them here, so no work happens in a signal handler. A client that hangs up mid-answer must not
  // kill the emulator.
  signal(SIGPIPE, SIG_IGN);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  pelko::emulator::EmulatorServer server(options);
  std::string error;
  bool inUse = false;
  int port = server.Bind(error, inUse);
  if (port < 0) {
    std::cerr << "pelko-emulator: " << error << "\n";
    return inUse ? kExitPortInUse : 1;
  }
  std::printf("listening on %s:%d\n", options.host.c_str(), port);
  std::fflush(stdout);

  bool served = true;
  std::thread serving([&] { served = server.Run(); });
  int received = 0;
  sigwait(&stopSignals, &received);
  server.Stop();
  serving.join();
  return served ? 0 : 1;
}
