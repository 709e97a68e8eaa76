#include "bench/install/game-corpus.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <vector>

#include "bench/game-text.h"
#include "platform/file-names.h"
#include "platform/sha256.h"

namespace install_bench {

namespace {

namespace fs = std::filesystem;

// Raised whenever the tree or the packages change, so that a cache of another make is not taken.
constexpr int kCorpusVersion = 1;
constexpr int kFiles = 2000;
constexpr std::uint64_t kTreeBytes = std::uint64_t{1} << 30;
// Every this many files, one is in the sample digest (with the game client).
constexpr int kSampleEvery = 100;

std::string DataFile(int index) {
  return "data/pack" + std::to_string(index % 16) + "/set" + std::to_string(index % 5) + "/file" +
         std::to_string(index) + ".dat";
}

std::vector<std::string> SampleFiles() {
  std::vector<std::string> names{platform::kGameClientFileName};
  for (int i = 0; i < kFiles; i += kSampleEvery) names.push_back(DataFile(i));
  return names;
}

// Already compressed assets (textures, sounds, video): nothing for LZMA to take.
std::string Incompressible(std::mt19937_64& random, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; i += 8) {
    const auto value = random();
    for (std::size_t k = 0; k < 8 && i + k < size; ++k) bytes[i + k] = static_cast<char>(value >> (8 * k));
  }
  return bytes;
}

// Raw tables and meshes: four bits of chance in each byte, which LZMA halves.
std::string Structured(std::mt19937_64& random, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; i += 16) {
    const auto value = random();
    for (std::size_t k = 0; k < 16 && i + k < size; ++k)
      bytes[i + k] = static_cast<char>(0x30 + ((value >> (4 * k)) & 15));
  }
  return bytes;
}

void WriteFile(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Four files in ten incompressible, four structured, two text; sizes spread around the mean.
void MakeGameTree(const fs::path& root) {
  std::mt19937_64 random(20261214);
  const std::uint64_t mean = kTreeBytes / kFiles;
  std::uniform_int_distribution<std::uint64_t> size(mean / 8, 2 * mean - mean / 8);
  WriteFile(root / platform::kGameClientFileName, "#!/bin/sh\n# Corvela game client\nexit 0\n");
  for (int i = 0; i < kFiles; ++i) {
    const std::size_t n = size(random);
    const int kind = i % 10;
    WriteFile(root / DataFile(i), kind < 4   ? Incompressible(random, n)
                                  : kind < 8 ? Structured(random, n)
                                             : bench::TextLike(random, n));
  }
}

// LZMA2 at -mx=1 (fast mode, 64 KiB dictionary): each 1 GiB package takes one to two minutes on
// two cores where -mx=3 takes several times that, and unpacking, which the bench measures, runs
// at much the same speed whatever the level.
void PackTree(const fs::path& tree, Package& package, const std::string& switches) {
  const fs::path partial = package.file.string() + ".partial";
  fs::remove(partial);
  const auto start = std::chrono::steady_clock::now();
  Run("cd '" + tree.string() + "' && LC_ALL=C.UTF-8 7z a -bd -bso0 -bsp0 -t7z -m0=lzma2 -mx=1 " + switches + " '" +
      partial.string() + "' .");
  fs::rename(partial, package.file);
  package.size = fs::file_size(package.file);
  package.sha256 = FileSha256(package.file);
  std::printf("packed %s: %.1f MiB with 7z a -mx=1 %s in %.1f s\n", package.name,
              static_cast<double>(package.size) / 1048576, switches.c_str(), SecondsSince(start));
  std::fflush(stdout);
}

namespace {

void WriteManifest(const fs::path& file, const GameCorpus& corpus) {
  std::ofstream out(file.string() + ".partial");
  out << kCorpusVersion << ' ' << corpus.tree.files << ' ' << corpus.tree.bytes << ' ' << corpus.tree.sampleDigest
      << ' ' << corpus.solid.size << ' ' << corpus.solid.sha256 << ' ' << corpus.nonSolid.size << ' '
      << corpus.nonSolid.sha256 << '\n';
  out.close();
  fs::rename(file.string() + ".partial", file);
}

// False when there is no complete manifest of this version, or a package it names is not the
// size it says.
bool ReadManifest(const fs::path& file, GameCorpus& corpus) {
  std::ifstream in(file);
  int version = 0;
  in >> version >> corpus.tree.files >> corpus.tree.bytes >> corpus.tree.sampleDigest >> corpus.solid.size >>
      corpus.solid.sha256 >> corpus.nonSolid.size >> corpus.nonSolid.sha256;
  if (!in || version != kCorpusVersion) return false;
  std::error_code error;
  return fs::file_size(corpus.solid.file, error) == corpus.solid.size &&
         fs::file_size(corpus.nonSolid.file, error) == corpus.nonSolid.size;
}

}  // namespace

GameCorpus LoadOrMakeCorpus(const fs::path& parent) {
  const fs::path cache = parent / ("install-bench-v" + std::to_string(kCorpusVersion));
  GameCorpus corpus;
  corpus.solid.file = cache / "solid.7z";
  corpus.nonSolid.file = cache / "non-solid.7z";
  const fs::path manifest = cache / "manifest";
  if (ReadManifest(manifest, corpus)) {
    std::printf("game corpus from %s\n", cache.string().c_str());
    return corpus;
  }

  const fs::path tree = cache / "tree";
  fs::remove_all(cache);
  fs::create_directories(cache);
  auto start = std::chrono::steady_clock::now();
  MakeGameTree(tree);
  corpus.tree = Summarize(tree);
  std::printf("made the game tree in %s: %.1f s\n", cache.string().c_str(), SecondsSince(start));
  std::fflush(stdout);
  PackTree(tree, corpus.solid, "-mmt=2 -ms=on");
  PackTree(tree, corpus.nonSolid, "-mmt=2 -ms=off");
  fs::remove_all(tree);
  WriteManifest(manifest, corpus);
  return corpus;
}

TreeSummary Summarize(const fs::path& root) {
  TreeSummary summary;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    if (!it->is_regular_file()) continue;
    ++summary.files;
    summary.bytes += it->file_size();
  }
  platform::Sha256 digest;
  std::vector<char> buffer(1 << 20);
  for (const std::string& name : SampleFiles()) {
    digest.update(name.data(), name.size() + 1);
    std::ifstream in(root / name, std::ios::binary);
    if (!in) digest.update("missing", 7);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
      digest.update(buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
  }
  summary.sampleDigest = digest.finishHex();
  return summary;
}

std::string FileSha256(const fs::path& file) {
  platform::Sha256 digest;
  std::vector<char> buffer(1 << 20);
  std::ifstream in(file, std::ios::binary);
  if (!in) return "missing";
  while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    digest.update(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  return digest.finishHex();
}

}  // namespace install_bench
