// Unpacks an archive and stops for good halfway through its data, after creating a marker file,
// so that a test can kill it at a known point of the unpacking. With "staged", it decodes two
// folders at once into folder/.corvela-unpacking, as an install does, and stops at the fifth file.
//
//   arc7z_pausing_extractor plugin archive folder completion-file marker [staged]
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "arc7z/arc-exception.h"
#include "arc7z/arc-extractor.h"
#include "arc7z/arc-format.h"
#include "arc7z/sevenzip-library.h"
#include "arc7z/staged-extraction.h"
#include "platform/encoding.h"

int main(int argc, char** argv) {
  const bool staged = argc == 7 && std::strcmp(argv[6], "staged") == 0;
  if (argc != 6 && !staged) {
    std::fprintf(stderr, "usage: %s plugin archive folder completion-file marker [staged]\n", argv[0]);
    return 2;
  }
  try {
    const arc7z::SevenZipLibrary library(platform::Utf8ToWide(argv[1]));
    arc7z::ArcExtractor extractor(library, arc7z::kFormatSevenZip);
    extractor.setCompletionFile(platform::Utf8ToWide(argv[4]));
    if (staged) {
      std::atomic<int> files{0};
      extractor.setFileHook([&](const std::wstring&) {
        if (++files != 5) return;
        std::ofstream(argv[5]) << files;
        for (;;) ::pause();
      });
      arc7z::StagedExtraction extraction(extractor, platform::Utf8ToWide(argv[2]));
      extraction.setDecodeLimits({2, arc7z::UInt64{1} << 30});
      extraction.stage(platform::Utf8ToWide(std::string(argv[3]) + "/.corvela-unpacking"));
      extraction.place(platform::Utf8ToWide(argv[3]));
      return 0;
    }
    arc7z::UInt64 total = 0;
    extractor.setTotalHook([&](arc7z::UInt64 value) { total = value; });
    extractor.setProgressHook([&](arc7z::UInt64 done) {
      if (total == 0 || done * 2 < total) return;
      std::ofstream(argv[5]) << done;
      for (;;) ::pause();
    });
    extractor.extract(platform::Utf8ToWide(argv[2]), platform::Utf8ToWide(argv[3]));
  } catch (const arc7z::ArcException& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
