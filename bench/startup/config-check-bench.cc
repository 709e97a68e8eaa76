// What the signed configuration adds to start-up: the configuration check as the launcher runs it,
// with the demo's key built in (the configuration, then its signature, verified, and the serial
// kept in the registry) against the same check without a key (the configuration alone), on one
// loopback server, taking turns. Prints each one's median and the difference.
//
//   config_check_bench [ROUNDS]      (default 200)
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/krn-launch.h"
#include "support/files.h"
#include "support/main-log.h"
#include "support/temp-dir.h"
#include "tools/demo/config-signer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kConfigPath[] = "/package/brindle/PCDownloadCfg.json";

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double CheckMicroseconds(std::string_view keys) {
  app::CKRNLaunchApp app;
  const auto start = Clock::now();
  app.CheckDownloadConfig(keys);
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void Run(int rounds) {
  const fs::path keys = fs::path(CVL_DEMO_KEY).concat(".pub.pem");
  const std::string publicKeys = testing_support::ReadFile(keys);
  const fs::path work = testing_support::MakeUniqueFolder(fs::temp_directory_path());
  setenv("CVL_REGISTRY_DIR", (work / "registry").c_str(), 1);
  testing_log::StartMainLog(work / "logs");

  const std::string config =
      R"({"path":"/opt/corvela","gamePath":"http://127.0.0.1/package/brindle/corvela.7z","packageName":"corvela.7z",)"
      R"("serial":1,"packageSize":1073741824,)"
      R"("packageSha256":"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"})";
  const std::string signature = demo::SignSha256(fs::path(CVL_DEMO_KEY).concat(".pem"), config);
  httplib::Server server;
  // A server that answers at once, as a production one does, not after a delayed acknowledgement:
  // the accepted sockets inherit the listening socket's TCP_NODELAY.
  server.set_socket_options([](socket_t socket) {
    const int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  });
  server.Get(kConfigPath,
             [&](const httplib::Request&, httplib::Response& res) { res.set_content(config, "application/json"); });
  server.Get(std::string(kConfigPath) + ".sig", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(signature, "application/octet-stream");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });
  setenv("CVL_STRING_155", ("http://127.0.0.1:" + std::to_string(port) + kConfigPath).c_str(), 1);

  std::vector<double> plain, verified;
  for (int round = 0; round < rounds; ++round) {
    plain.push_back(CheckMicroseconds({}));
    verified.push_back(CheckMicroseconds(publicKeys));
  }
  server.stop();
  listener.join();
  std::printf("configuration check, median of %d rounds each, taking turns on one loopback server:\n", rounds);
  std::printf("  without a key (configuration only):                   %8.0f us\n", Median(plain));
  std::printf("  with the demo key (configuration, signature, serial): %8.0f us\n", Median(verified));
  std::printf("  the signed check adds:                                %8.0f us\n", Median(verified) - Median(plain));
  fs::remove_all(work);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    Run(argc > 1 ? std::max(1, std::atoi(argv[1])) : 200);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "config_check_bench: %s\n", e.what());
    return 1;
  }
}
