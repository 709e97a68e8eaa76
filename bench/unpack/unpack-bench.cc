// Unpacking speed of the archive layer against the 7z program over the same plug-in.
//
//   unpack_bench [rounds] [work folder]
//
// Builds a corpus of about 256 MiB in 2,000 files (text-like and incompressible data mixed) and
// packs it three ways: one solid block ("7z a -mx=5"), one block per file ("-ms=off", whose
// folders the launcher decodes at once) and one solid block of independent LZMA2 blocks
// ("-mmt=4", which the plug-in decodes on several threads). Each package is then unpacked in turns
// by the launcher's way (its folders at once into a staging folder, then moved into place; one
// folder straight into place) and by "7z x -y", `rounds` times each (default 5:
// a round takes seconds, and on a shared machine one in three is disturbed). Prints each
// side's best time, CPU time and peak memory, and the ratio of 7z's time to ours per package.
// Our peak memory is what the unpacking adds to what the bench holds; 7z's is its whole process's.
// Everything is made in a temporary folder and removed.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/game-text.h"
#include "arc7z/arc-exception.h"
#include "arc7z/arc-extractor.h"
#include "arc7z/arc-format.h"
#include "arc7z/sevenzip-library.h"
#include "arc7z/staged-extraction.h"
#include "bench/resident-memory.h"
#include "platform/encoding.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFiles = 2000;
constexpr std::size_t kCorpusBytes = std::size_t{256} << 20;

std::string incompressible(std::mt19937_64& random, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; i += 8) {
    const auto value = random();
    for (std::size_t k = 0; k < 8 && i + k < size; ++k) bytes[i + k] = static_cast<char>(value >> (8 * k));
  }
  return bytes;
}

// Returns the bytes written.
std::uint64_t makeCorpus(const fs::path& root) {
  std::mt19937_64 random(20261211);
  const std::size_t mean = kCorpusBytes / kFiles;
  std::uniform_int_distribution<std::size_t> size(mean / 8, 2 * mean - mean / 8);
  std::uint64_t total = 0;
  for (int i = 0; i < kFiles; ++i) {
    const fs::path folder = root / ("pack" + std::to_string(i % 16)) / ("set" + std::to_string(i % 5));
    fs::create_directories(folder);
    const std::size_t n = size(random);
    const std::string bytes = i % 2 == 0 ? bench::TextLike(random, n) : incompressible(random, n);
    std::ofstream(folder / ("file" + std::to_string(i) + ".dat"), std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    total += n;
  }
  return total;
}

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

double cpuSeconds(const struct rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One unpacking's figures: wall and CPU seconds, peak resident memory in KiB.
struct Run {
  double wall = 0;
  double cpu = 0;
  long peakKib = 0;
};

// Runs 7z with `arguments`, its output discarded.
Run run7z(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "7z");
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "7z", &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start 7z\n");
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  // The child's own peak, watched while it runs: the one wait4 reports has this process's peak in
  // it, since the child shared this process's memory until its exec.
  const std::string status = "/proc/" + std::to_string(pid) + "/status";
  long peakKib = 0;
  int exitStatus = 0;
  struct rusage usage {};
  pid_t ended = 0;
  while ((ended = ::wait4(pid, &exitStatus, WNOHANG, &usage)) == 0) {
    std::ifstream in(status);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("VmHWM:", 0) == 0) peakKib = std::max(peakKib, std::strtol(line.c_str() + 6, nullptr, 10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (ended != pid || !WIFEXITED(exitStatus) || WEXITSTATUS(exitStatus) != 0) {
    std::fprintf(stderr, "7z %s failed\n", arguments[1].c_str());
    std::exit(1);
  }
  return {seconds(Clock::now() - start), cpuSeconds(usage), peakKib};
}

// As the launcher unpacks a downloaded package (without its flushes): a package of several
// folders decodes them at once into a staging folder inside the output folder and moves the
// items into place; one of a single folder unpacks straight into place.
Run unpackAsTheLauncher(const arc7z::ArcExtractor& extractor, const fs::path& archive, const fs::path& out,
                        unsigned& decodersAtOnce) {
  std::ofstream("/proc/self/clear_refs") << "5";  // restarts the peak from the current size
  // What the bench holds already (the plug-in, what earlier rounds left to the allocator) is no
  // part of this unpacking's peak.
  const long heldKib = bench::StatusKib("VmRSS");
  struct rusage before {};
  ::getrusage(RUSAGE_SELF, &before);
  const auto start = Clock::now();
  arc7z::StagedExtraction staged(extractor, platform::Utf8ToWide(archive.string()));
  if (staged.folderCount() > 1) {
    staged.stage(platform::Utf8ToWide((out / ".corvela-unpacking").string()));
    staged.place(platform::Utf8ToWide(out.string()));
    decodersAtOnce = staged.peakDecoders();
  } else {
    extractor.extract(platform::Utf8ToWide(archive.string()), platform::Utf8ToWide(out.string()));
    decodersAtOnce = 1;
  }
  const double wall = seconds(Clock::now() - start);
  struct rusage after {};
  ::getrusage(RUSAGE_SELF, &after);
  return {wall, cpuSeconds(after) - cpuSeconds(before), bench::StatusKib("VmHWM") - heldKib};
}

struct Package {
  const char* name;
  const char* options;  // for 7z a
  fs::path file;
  Run ours{1e9, 0, 0};
  Run theirs{1e9, 0, 0};
  unsigned decodersAtOnce = 0;
};

// The best round's times, and the largest peak of any round.
void keepBest(Run& best, const Run& run) {
  if (run.wall < best.wall) {
    best.wall = run.wall;
    best.cpu = run.cpu;
  }
  best.peakKib = std::max(best.peakKib, run.peakKib);
}

void printSide(const char* side, const Run& run, std::uint64_t bytes) {
  std::printf("  %-8s %6.2f s, %6.1f MB/s, CPU %6.2f s (%.2f x wall), peak memory %.1f MiB\n", side, run.wall,
              bytes / 1e6 / run.wall, run.cpu, run.cpu / run.wall, run.peakKib / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const fs::path base = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
  const fs::path work = base / ("unpack-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  const fs::path corpus = work / "corpus";

  auto start = Clock::now();
  const std::uint64_t bytes = makeCorpus(corpus);
  std::printf("corpus: %d files, %.1f MiB (made in %.1f s)\n", kFiles, bytes / 1048576.0,
              seconds(Clock::now() - start));
  Package packages[] = {
      {"solid", "-mx=5", work / "solid.7z"},
      {"folders", "-mx=5 -ms=off", work / "folders.7z"},
      {"blocks", "-mx=5 -ms=on -mmt=4", work / "blocks.7z"},
  };
  for (Package& package : packages) {
    start = Clock::now();
    run("cd '" + corpus.string() + "' && 7z a " + package.options + " '" + package.file.string() + "' . >/dev/null");
    std::printf("package %s: %.1f MiB with 7z a %s (packed in %.1f s)\n", package.name,
                fs::file_size(package.file) / 1048576.0, package.options, seconds(Clock::now() - start));
  }
  fs::remove_all(corpus);

  try {
    const arc7z::SevenZipLibrary library(platform::Utf8ToWide(CVL_BENCH_PLUGIN));
    const arc7z::ArcExtractor extractor(library, arc7z::kFormatSevenZip);
    const fs::path out = work / "out";
    for (int round = 0; round < rounds; ++round) {
      for (Package& package : packages) {
        const Run ours = unpackAsTheLauncher(extractor, package.file, out, package.decodersAtOnce);
        fs::remove_all(out);
        const Run theirs = run7z({"x", "-y", "-o" + out.string(), package.file.string()});
        fs::remove_all(out);
        std::printf("round %d, %-7s: unpack %.2f s (CPU %.2f s), 7z x %.2f s (CPU %.2f s)\n", round + 1, package.name,
                    ours.wall, ours.cpu, theirs.wall, theirs.cpu);
        std::fflush(stdout);
        keepBest(package.ours, ours);
        keepBest(package.theirs, theirs);
      }
    }
  } catch (const arc7z::ArcException& e) {
    std::fprintf(stderr, "ArcException: %s (0x%08X)\n", e.what(), static_cast<unsigned>(e.errorCode()));
    fs::remove_all(work);
    return 1;
  }
  fs::remove_all(work);

  for (const Package& package : packages) {
    std::printf("%s (%s, up to %u folders at once):\n", package.name, package.options, package.decodersAtOnce);
    printSide("unpack", package.ours, bytes);
    printSide("7z x", package.theirs, bytes);
  }
  const double goals[] = {0.95, 1.7, 1.0};
  for (std::size_t i = 0; i < 3; ++i) {
    std::printf("ratio 7z x / unpack (%s): %.3f (goal >= %.*f)\n", packages[i].name,
                packages[i].theirs.wall / packages[i].ours.wall, i == 0 ? 2 : 1, goals[i]);
  }
  return 0;
}
