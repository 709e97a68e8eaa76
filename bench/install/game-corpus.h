#pragma once
// The game the install bench installs: a tree of about 1 GiB in 2,000 files and its two 7z
// packages, made once and kept under the temp folder for later runs, and the summary that tells
// an installed copy from a damaged or partial one.
#include <cstdint>
#include <filesystem>
#include <string>

namespace install_bench {

// What an installed tree must show: its regular files, their bytes, and a digest over a sample of
// them (names and contents).
struct TreeSummary {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::string sampleDigest;

  bool operator==(const TreeSummary&) const = default;
};

// One package of the tree.
struct Package {
  const char* name;
  std::filesystem::path file;
  std::uint64_t size = 0;
  std::string sha256;
};

struct GameCorpus {
  TreeSummary tree;
  Package solid{"solid"};
  Package nonSolid{"non-solid"};
};

// The corpus kept in `cache`, made there first when it is missing or from another version of this
// program; the source tree itself is not kept. Exits the program when 7z fails.
GameCorpus LoadOrMakeCorpus(const std::filesystem::path& cache);

// The game tree made in `root`, the same bytes every time.
void MakeGameTree(const std::filesystem::path& root);

// `tree` packed as LZMA2 at -mx=1 with `switches` into `package.file`, whose size and digest are
// then filled in; exits the program when 7z fails.
void PackTree(const std::filesystem::path& tree, Package& package, const std::string& switches);

// The summary of the tree below `root` as GameCorpus::tree has it.
TreeSummary Summarize(const std::filesystem::path& root);

// The SHA-256 of a file, as lower-case hexadecimal digits.
std::string FileSha256(const std::filesystem::path& file);

}  // namespace install_bench
