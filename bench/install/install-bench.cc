// Install time of the game package: the launcher's install that unpacks while it downloads,
// against the same install made one step after the other, against what a player would script
// (`curl -o` then `7z x`), and against its two halves alone (the launcher's download, and its
// unpacking of a package already on the disk).
//
//   install_bench               the contenders below, then the two of --connections
//   install_bench --flushes [N]  the overlap install with its flushes, without them, and with one
//                                syncfs in their place, N rounds (default 2) taking turns
//   install_bench --connections  the per-file package (one folder per file) installed at full
//                                speed against `curl -o` + `7z x`; and from a server that holds
//                                each connection to kCappedRate, the install and the download
//                                alone, each against the same over one connection
//   install_bench --packings     the game packed five ways an operator may choose, each installed
//                                at full speed: the package's size and its install time
//
// The game (about 1 GiB in 2,000 files) and its two LZMA2 packages, solid and non-solid, are made
// once in install-bench-v<N> under the temp folder (game-corpus.h; about 1.4 GiB, which a later run
// takes as it is). A loopback server in this process serves a package with ranges
// (package-server.h): at full speed, and at the rate at which the download alone takes as long as
// the unpacking alone, measured first for each package. Each contender runs in a child process of
// its own (this program again, or the shell), the five taking turns in every round; each run's
// result is checked against the game tree and removed, then the disk is synced. Each run prints its
// time, MB/s (of the package), CPU time (of the child and its children) and the growth of the
// child's resident set from just before its work to its peak (for the tools, their largest
// process's peak). The summary takes each contender's best round; its last lines are the ratios at
// the matched rate for the solid package, then those of --connections. MB are 10^6 bytes.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "arc7z/arc-exception.h"
#include "arc7z/arc-extractor.h"
#include "arc7z/arc-format.h"
#include "arc7z/sevenzip-library.h"
#include "bench/install/game-corpus.h"
#include "bench/install/package-server.h"
#include "bench/resident-memory.h"
#include "install/download-engine.h"
#include "install/install-worker.h"
#include "platform/encoding.h"
#include "platform/file-names.h"
#include "telemetry/report-queue.h"
#include "util/cvlog/main-logger.h"

namespace {

namespace fs = std::filesystem;
using install_bench::GameCorpus;
using install_bench::Package;

// Rounds of the five contenders for each package and rate. One round already takes about a
// quarter of an hour on two cores shared with other work (two would take close to half an hour
// there); on a machine of one's own, two rounds fit in that time and the best of them is steadier.
constexpr int kRounds = 1;
constexpr int kFullSpeedRounds = 3;

// The launcher's own logging configuration, without the copy of each line on the console.
constexpr char kLoggingConfig[] = "[Main] \npath = ./cvl/logs/ \nname=log \nfileline = 0 \ndisplay = false \n";

using bench::StatusKib;

// The resident set's growth from its construction to the peak since.
class PeakGrowth {
 public:
  PeakGrowth() {
    std::ofstream("/proc/self/clear_refs") << "5";  // restarts the peak from the current size
    before_ = StatusKib("VmRSS");
  }
  long Kib() const { return StatusKib("VmHWM") - before_; }

 private:
  long before_ = 0;
};

// What a child tells its parent: whether its work succeeded, and its growth.
int Result(bool ok, const PeakGrowth& growth) {
  std::printf("result %d %ld\n", ok ? 1 : 0, growth.Kib());
  return ok ? 0 : 1;
}

// What each connection of the capped server brings: one alone takes about a minute for the
// per-file package of about 720 MB, and at least 20 s for any package of 240 MB or more.
constexpr double kCappedRate = 12e6;

// Child: the launcher's install into `folder`/game, run from `folder` as the launcher's folder
// (its plug-in in cvl/, as deployment leaves it), with its log and its reports, over at most
// `connections` connections.
int InstallChild(const std::string& mode, const std::string& url, const fs::path& folder, std::uint64_t size,
                 int connections) {
  fs::current_path(folder);
  install::DownloadEngine::GetInstance().m_maxConnections = connections;
  cvlog::ILogManager* logs = cvlog::Instance();
  logs->ConfigFromText(kLoggingConfig);
  cvlog::g_mainLoggerId = logs->LookupLogger("Main");
  logs->Start();
  install::InstallControls controls;
  controls.setStatusText = [](const std::wstring&) {};
  controls.setProgressRange = [](int, int) {};
  controls.setProgressPos = [](int) {};
  controls.paintProgress = [] {};
  controls.messageBox = [](const std::wstring& text, const std::wstring&) {
    std::fprintf(stderr, "install failed: %s\n", platform::WideToUtf8(text).c_str());
  };
  const install::InstallPackage package{url, "./cvl/game.7z", (folder / "game").string(), {size, ""}};
  const PeakGrowth growth;
  const bool ok = install::InstallGame(
      package, controls, mode == "overlap" ? install::InstallMode::kOverlap : install::InstallMode::kSequential);
  const int code = Result(ok, growth);
  telemetry::CloseReports(telemetry::kReportTimeout);
  logs->Stop();
  return code;
}

// Child: the launcher's package download alone, over at most `connections` connections.
int DownloadChild(const std::string& url, const std::string& file, std::uint64_t size, int connections) {
  install::DownloadEngine& engine = install::DownloadEngine::GetInstance();
  engine.m_maxConnections = connections;
  const PeakGrowth growth;
  return Result(engine.DownloadPackage(url, file, {size, ""}).ok(), growth);
}

// Child: the launcher's unpacking alone, of a package on the disk into a fresh folder.
int UnpackChild(const std::string& archive, const std::string& folder) {
  const PeakGrowth growth;
  try {
    const arc7z::SevenZipLibrary library(platform::Utf8ToWide(CVL_BENCH_PLUGIN));
    arc7z::ArcExtractor extractor(library, arc7z::kFormatSevenZip);
    extractor.setCompletionFile(platform::Utf8ToWide(platform::kGameClientFileName));
    extractor.extract(platform::Utf8ToWide(archive), platform::Utf8ToWide(folder));
  } catch (const arc7z::ArcException& e) {
    std::fprintf(stderr, "ArcException: %s\n", e.what());
    return Result(false, growth);
  }
  return Result(true, growth);
}

// One run of a child as the parent saw it.
struct Outcome {
  double seconds = 0;
  double cpuSeconds = 0;
  long growthKib = -1;  // from the launcher's children
  long maxRssKib = 0;   // the largest process of the child's tree
  bool ok = false;
};

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// Runs `arguments` with its output read into the outcome; no other descriptor of this process
// (the server's sockets above all) reaches the child. `preload`, when given, is preloaded into it.
Outcome Spawn(std::vector<std::string> arguments, const std::string& preload = {}) {
  Outcome outcome;
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // Made before the fork: the child of a process with threads may only make system calls.
  std::string preloadEntry = "LD_PRELOAD=" + preload;
  std::vector<char*> envp;
  for (char** entry = environ; *entry != nullptr; ++entry) envp.push_back(*entry);
  if (!preload.empty()) envp.push_back(preloadEntry.data());
  envp.push_back(nullptr);
  int output[2];
  if (::pipe2(output, O_CLOEXEC) != 0) return outcome;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(output[1], 1);
    ::close_range(3, ~0U, 0);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(output[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(output[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  ::close(output[0]);
  int status = -1;
  rusage usage{};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return outcome;
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  outcome.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  outcome.maxRssKib = usage.ru_maxrss;
  outcome.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (const std::size_t at = text.find("result "); at != std::string::npos) {
    int ok = 0;
    std::sscanf(text.c_str() + at, "result %d %ld", &ok, &outcome.growthKib);
    outcome.ok = outcome.ok && ok == 1;
  }
  return outcome;
}

enum class Kind {
  kOverlap,
  kSequential,
  kScripted,
  kDownload,
  kUnpack,
  kOverlapUnflushed,
  kOverlapSyncfs,
  kOverlapOneConnection,
  kDownloadOneConnection
};

struct Contender {
  const char* name;
  Kind kind;
  double bestSeconds = std::numeric_limits<double>::infinity();
  double cpuSeconds = std::numeric_limits<double>::infinity();  // of the best round
  long peakKib = 0;                                             // over the rounds
};

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Where the runs happen, and what they are checked against.
struct Bench {
  GameCorpus corpus;
  std::string url;
  std::string self;
  fs::path work;

  // One run of `kind` for `package`, checked, its outputs removed and the disk synced.
  Outcome Run(Kind kind, const Package& package) const {
    const fs::path run = work / "run";
    fs::remove_all(run);
    fs::create_directories(run);
    const std::string size = std::to_string(package.size);
    Outcome outcome;
    fs::path game = run / "game";
    switch (kind) {
      case Kind::kOverlap:
      case Kind::kOverlapUnflushed:
      case Kind::kOverlapSyncfs:
      case Kind::kOverlapOneConnection:
      case Kind::kSequential: {
        const fs::path launcher = run / "launcher";
        fs::create_directories(launcher / platform::kDataFolder);
        fs::copy_file(CVL_BENCH_PLUGIN, launcher / platform::kPluginPath);
        game = launcher / "game";
        const std::string preload = kind == Kind::kOverlapUnflushed ? CVL_BENCH_NO_FLUSH_SHIM
                                    : kind == Kind::kOverlapSyncfs  ? CVL_BENCH_SYNCFS_SHIM
                                                                    : "";
        outcome = Spawn({self, "--install", kind == Kind::kSequential ? "sequential" : "overlap", url,
                         launcher.string(), size, kind == Kind::kOverlapOneConnection ? "1" : "4"},
                        preload);
        break;
      }
      case Kind::kScripted:
        outcome = Spawn({"/bin/sh", "-c",
                         "curl -sS --fail -o " + Quoted(run / "game.7z") + " '" + url +
                             "' && 7z x -y -bd -bso0 -bsp0 -o" + Quoted(game) + " " + Quoted(run / "game.7z")});
        break;
      case Kind::kDownload:
      case Kind::kDownloadOneConnection:
        outcome = Spawn({self, "--download", url, (run / "game.7z").string(), size,
                         kind == Kind::kDownloadOneConnection ? "1" : "4"});
        outcome.ok = outcome.ok && install_bench::FileSha256(run / "game.7z") == package.sha256;
        break;
      case Kind::kUnpack: outcome = Spawn({self, "--unpack", package.file.string(), game.string()}); break;
    }
    if (kind != Kind::kDownload && kind != Kind::kDownloadOneConnection)
      outcome.ok = outcome.ok && install_bench::Summarize(game) == corpus.tree;
    fs::remove_all(run);
    ::sync();  // the next run must not pay for this one's write-back
    return outcome;
  }
};

double MegabytesPerSecond(std::uint64_t bytes, double seconds) { return static_cast<double>(bytes) / 1e6 / seconds; }

double Mib(long kib) { return static_cast<double>(kib) / 1024; }

// The contenders' best rounds for one package at one rate.
struct Block {
  const Package* package;
  double rate;  // bytes per second; 0 for no limit
  std::vector<Contender> contenders;
  bool perConnection = false;  // the rate holds each connection, not the link

  const Contender& Of(Kind kind) const {
    return *std::find_if(contenders.begin(), contenders.end(), [kind](const Contender& c) { return c.kind == kind; });
  }
  double InstallOverHalves() const {
    return Of(Kind::kOverlap).bestSeconds / std::max(Of(Kind::kDownload).bestSeconds, Of(Kind::kUnpack).bestSeconds);
  }
  double ScriptedOverInstall() const { return Of(Kind::kScripted).bestSeconds / Of(Kind::kOverlap).bestSeconds; }
  std::string Title() const {
    char text[128];
    if (rate > 0 && perConnection) {
      std::snprintf(text, sizeof text, "%s package, each connection %.1f MB/s", package->name, rate / 1e6);
    } else if (rate > 0) {
      std::snprintf(text, sizeof text, "%s package, link %.1f MB/s", package->name, rate / 1e6);
    } else {
      std::snprintf(text, sizeof text, "%s package, link unlimited", package->name);
    }
    return text;
  }
};

Block Measure(const Bench& bench, install_bench::PackageServer& server, const Package& package, double rate,
              bool& allOk, std::vector<Contender> contenders, int rounds = kRounds, bool perConnection = false) {
  if (perConnection) {
    server.SetRatePerConnection(rate);
  } else {
    server.SetRate(rate);
  }
  Block block{&package, rate, std::move(contenders), perConnection};
  std::printf("%s:\n", block.Title().c_str());
  const int count = static_cast<int>(block.contenders.size());
  for (int round = 0; round < rounds; ++round) {
    for (int turn = 0; turn < count; ++turn) {
      Contender& contender = block.contenders[static_cast<std::size_t>((round + turn) % count)];
      const Outcome run = bench.Run(contender.kind, package);
      std::printf("  round %d  %-19s %7.2f s %7.1f MB/s %7.2f s CPU", round + 1, contender.name, run.seconds,
                  MegabytesPerSecond(package.size, run.seconds), run.cpuSeconds);
      const long peak = run.growthKib >= 0 ? run.growthKib : run.maxRssKib;
      std::printf(run.growthKib >= 0 ? "  growth %6.1f MiB" : "  peak   %6.1f MiB", Mib(peak));
      std::printf("%s\n", run.ok ? "" : "  INCOMPLETE OR WRONG");
      std::fflush(stdout);
      allOk = allOk && run.ok;
      if (run.seconds < contender.bestSeconds) {
        contender.bestSeconds = run.seconds;
        contender.cpuSeconds = run.cpuSeconds;
      }
      contender.peakKib = std::max(contender.peakKib, peak);
    }
  }
  return block;
}

const std::vector<Contender> kContenders = {{"overlap install", Kind::kOverlap},
                                            {"sequential install", Kind::kSequential},
                                            {"curl -o + 7z x", Kind::kScripted},
                                            {"download alone", Kind::kDownload},
                                            {"unpack alone", Kind::kUnpack}};

// What the flushes that make an install survive a power cut cost it, on a link without a limit,
// where nothing hides them.
int MeasureFlushes(Bench& bench, install_bench::PackageServer& server, int rounds) {
  bool allOk = true;
  std::vector<Block> blocks;
  for (const Package* package : {&bench.corpus.nonSolid, &bench.corpus.solid}) {
    server.Serve(package->file);
    blocks.push_back(Measure(bench, server, *package, 0, allOk,
                             {{"flushed per file", Kind::kOverlap},
                              {"no flushes", Kind::kOverlapUnflushed},
                              {"one syncfs", Kind::kOverlapSyncfs}},
                             rounds));
  }
  std::printf("\nbest of %d rounds:\n", rounds);
  for (const Block& block : blocks) {
    const double flushed = block.Of(Kind::kOverlap).bestSeconds;
    const double unflushed = block.Of(Kind::kOverlapUnflushed).bestSeconds;
    const double syncfs = block.Of(Kind::kOverlapSyncfs).bestSeconds;
    std::printf("%s: flushed per file %.2f s, no flushes %.2f s, one syncfs %.2f s\n", block.Title().c_str(), flushed,
                unflushed, syncfs);
    std::printf("  the flushes add %+.1f %% (goal <= 5 %%); one syncfs would add %+.1f %%\n",
                (flushed / unflushed - 1) * 100, (syncfs / unflushed - 1) * 100);
  }
  if (!allOk) std::printf("SOME RUNS WERE INCOMPLETE OR WRONG\n");
  return allOk ? 0 : 1;
}

void PrintBlock(const Block& block) {
  std::printf("%s:\n", block.Title().c_str());
  for (const Contender& c : block.contenders) {
    std::printf("  %-19s %7.2f s %7.1f MB/s %7.2f s CPU  peak %6.1f MiB\n", c.name, c.bestSeconds,
                MegabytesPerSecond(block.package->size, c.bestSeconds), c.cpuSeconds, Mib(c.peakKib));
  }
}

// The per-file package at full speed, against what a player would script, and from a server that
// holds each connection to kCappedRate, over as many connections as the install takes and over
// one; the two ratios are the last lines.
bool MeasureConnections(Bench& bench, install_bench::PackageServer& server) {
  const Package& perFile = bench.corpus.nonSolid;
  server.Serve(perFile.file);
  bool allOk = true;
  // At full speed a round takes half a minute: the best of three is worth its time.
  const Block full = Measure(bench, server, perFile, 0, allOk,
                             {{"install", Kind::kOverlap}, {"curl -o + 7z x", Kind::kScripted}}, kFullSpeedRounds);
  const Block capped = Measure(bench, server, perFile, kCappedRate, allOk,
                               {{"install", Kind::kOverlap},
                                {"one connection", Kind::kOverlapOneConnection},
                                {"download alone", Kind::kDownload},
                                {"download, one conn.", Kind::kDownloadOneConnection}},
                               kRounds, true);
  std::printf("\nbest of %d rounds at full speed, %d capped:\n", kFullSpeedRounds, kRounds);
  PrintBlock(full);
  PrintBlock(capped);
  if (!allOk) std::printf("SOME RUNS WERE INCOMPLETE OR WRONG\n");
  std::printf("ratio one connection / download alone (capped): %.3f\n",
              capped.Of(Kind::kDownloadOneConnection).bestSeconds / capped.Of(Kind::kDownload).bestSeconds);
  std::printf("ratio curl -o + 7z x / install (folders, unthrottled): %.3f (goal >= 1.7)\n",
              full.Of(Kind::kScripted).bestSeconds / full.Of(Kind::kOverlap).bestSeconds);
  std::printf("ratio one connection / install (capped): %.3f (goal >= 3.0)\n",
              capped.Of(Kind::kOverlapOneConnection).bestSeconds / capped.Of(Kind::kOverlap).bestSeconds);
  return allOk;
}

// The 7z blocks (folders) of `package` as 7z lists them.
void PrintBlockCount(const fs::path& package) {
  const std::string command = "7z l -slt " + Quoted(package) + " | grep -m1 '^Blocks = '";
  std::fflush(stdout);
  if (std::system(command.c_str()) != 0) std::printf("Blocks = ?\n");
}

// How the packing of the same game changes the install: one solid block decodes on one processor,
// blocks of a set size or one folder per file on all of them, and LZMA2's own blocks through the
// plug-in's threads.
bool MeasurePackings(Bench& bench, install_bench::PackageServer& server) {
  struct Packing {
    const char* name;
    const char* switches;
  };
  // At -mx=1, "-ms=on" alone cuts a 7z block every few tens of MiB: one block needs a limit above
  // the game's size.
  const Packing packings[] = {{"one solid block", "-mmt=1 -ms=2g"},
                              {"solid blocks of 64 MiB", "-mmt=1 -ms=64m"},
                              {"solid blocks of 256 MiB", "-mmt=1 -ms=256m"},
                              {"LZMA2 blocks, 4 threads", "-mmt=4 -ms=2g"},
                              {"one folder per file", "-mmt=1 -ms=off"}};
  const fs::path tree = bench.work / "tree";
  install_bench::MakeGameTree(tree);
  bool allOk = true;
  std::vector<Block> blocks;
  std::vector<Package> packages;
  packages.reserve(std::size(packings));
  for (const Packing& packing : packings) {
    Package& package = packages.emplace_back(Package{packing.name, bench.work / "packing.7z"});
    install_bench::PackTree(tree, package, packing.switches);
    PrintBlockCount(package.file);
    server.Serve(package.file);
    blocks.push_back(Measure(bench, server, package, 0, allOk, {{"install", Kind::kOverlap}}, 2));
    fs::remove(package.file);
  }
  fs::remove_all(tree);
  std::printf("\nbest of 2 rounds, at full speed on loopback (7z a -t7z -m0=lzma2 -mx=1 and):\n");
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    std::printf("  %-24s %-16s %8.1f MiB  install %6.2f s  %6.2f s CPU\n", packings[i].name, packings[i].switches,
                static_cast<double>(packages[i].size) / 1048576, blocks[i].Of(Kind::kOverlap).bestSeconds,
                blocks[i].Of(Kind::kOverlap).cpuSeconds);
  }
  if (!allOk) std::printf("SOME RUNS WERE INCOMPLETE OR WRONG\n");
  return allOk;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 6 && args[0] == "--install") {
    return InstallChild(args[1], args[2], args[3], std::stoull(args[4]), std::stoi(args[5]));
  }
  if (args.size() == 5 && args[0] == "--download") {
    return DownloadChild(args[1], args[2], std::stoull(args[3]), std::stoi(args[4]));
  }
  if (args.size() == 3 && args[0] == "--unpack") return UnpackChild(args[1], args[2]);
  const bool flushes = !args.empty() && args[0] == "--flushes" && args.size() <= 2;
  const bool connections = args.size() == 1 && args[0] == "--connections";
  const bool packings = args.size() == 1 && args[0] == "--packings";
  if (!args.empty() && !flushes && !connections && !packings) {
    std::fprintf(stderr, "usage: install_bench [--flushes [ROUNDS] | --connections | --packings]\n");
    return 2;
  }

  const auto start = std::chrono::steady_clock::now();
  Bench bench;
  bench.corpus = install_bench::LoadOrMakeCorpus(fs::temp_directory_path());
  std::printf(
      "game: %llu files, %.1f MiB; solid package %.1f MiB, non-solid %.1f MiB\n",
      static_cast<unsigned long long>(bench.corpus.tree.files), Mib(static_cast<long>(bench.corpus.tree.bytes >> 10)),
      Mib(static_cast<long>(bench.corpus.solid.size >> 10)), Mib(static_cast<long>(bench.corpus.nonSolid.size >> 10)));

  install_bench::PackageServer server;
  // The launcher's children send their reports here.
  ::setenv("CVL_STRING_154", server.Url("/log/log").c_str(), 1);
  bench.url = server.Url("/game.7z");
  bench.self = fs::read_symlink("/proc/self/exe").string();
  bench.work = fs::temp_directory_path() / ("install-bench-" + std::to_string(::getpid()));
  fs::create_directories(bench.work);
  if (flushes) {
    const int code = MeasureFlushes(bench, server, args.size() == 2 ? std::max(1, std::stoi(args[1])) : 2);
    fs::remove_all(bench.work);
    return code;
  }
  if (connections || packings) {
    const bool ok = connections ? MeasureConnections(bench, server) : MeasurePackings(bench, server);
    fs::remove_all(bench.work);
    return ok ? 0 : 1;
  }

  bool allOk = true;
  std::vector<Block> blocks;
  for (const Package* package : {&bench.corpus.nonSolid, &bench.corpus.solid}) {
    server.Serve(package->file);
    server.SetRate(0);
    const Outcome unpack = bench.Run(Kind::kUnpack, *package);
    allOk = allOk && unpack.ok;
    const double matched = static_cast<double>(package->size) / unpack.seconds;
    std::printf("%s package: unpack alone %.2f s, so the matched link is %.1f MB/s\n", package->name, unpack.seconds,
                matched / 1e6);
    blocks.push_back(Measure(bench, server, *package, 0, allOk, kContenders));
    blocks.push_back(Measure(bench, server, *package, matched, allOk, kContenders));
  }
  std::printf("%d reports reached the statistics endpoint; %.0f s in all\n", server.Reports(),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

  std::printf("\nbest of %d round%s (peak: growth for the launcher, the largest process for the tools):\n", kRounds,
              kRounds == 1 ? "" : "s");
  long overlapPeak = 0, sequentialPeak = 0;
  for (const Block& block : blocks) {
    PrintBlock(block);
    std::printf("  install / max(download, unpack) %.3f, curl -o + 7z x / install %.3f\n", block.InstallOverHalves(),
                block.ScriptedOverInstall());
    overlapPeak = std::max(overlapPeak, block.Of(Kind::kOverlap).peakKib);
    sequentialPeak = std::max(sequentialPeak, block.Of(Kind::kSequential).peakKib);
  }
  if (!allOk) std::printf("SOME RUNS WERE INCOMPLETE OR WRONG\n");
  const Block& matchedSolid = blocks.back();
  std::printf(
      "peak resident growth: overlap %.1f MiB, sequential %.1f MiB, overlap - sequential %.1f MiB (goal <= 16 MiB)\n",
      Mib(overlapPeak), Mib(sequentialPeak), Mib(overlapPeak - sequentialPeak));
  std::printf("ratio install / max(download, unpack): %.3f (goal <= 1.10)\n", matchedSolid.InstallOverHalves());
  std::printf("ratio curl -o + 7z x / install: %.3f (goal >= 1.6)\n", matchedSolid.ScriptedOverInstall());
  std::printf("\n");
  allOk = MeasureConnections(bench, server) && allOk;
  fs::remove_all(bench.work);
  return allOk ? 0 : 1;
}
