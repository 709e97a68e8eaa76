// The order of a player's install when the server serves ranges:
//  1. the start header (the package's first bytes: from the kept part, or by a ranged request
//     that also pins the version by its validator) names the header region at the end, which a
//     second ranged request fetches;
//  2. the archive opens on those bytes, which tells the unpacked size: the space the rest needs
//     is checked before any byte of the body comes;
//  3. the body downloads in order as ever, resuming and retrying, while the unpack reads it on a
//     thread of its own into a staging folder;
//  4. once the package has arrived whole and passed its checks, the staged items move into the
//     game folder, the client last.
// A package that changes meanwhile makes the staged unpack give up; the new version is then
// downloaded whole and unpacked after, as without ranges.
#include "install/overlapped-install.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <thread>

#include "arc7z/arc-exception.h"
#include "arc7z/arc-format.h"
#include "arc7z/staged-extraction.h"
#include "install/arriving-package.h"
#include "install/download-engine.h"
#include "install/install-steps.h"
#include "install/install-texts.h"
#include "install/package-layout.h"
#include "install/resume-record.h"
#include "install/space-check.h"
#include "platform/durable.h"
#include "platform/encoding.h"
#include "platform/file.h"
#include "util/cvlog/main-logger.h"

namespace install {
namespace {

// What the start of a package says, with the version it belongs to.
struct PackageHead {
  std::uint64_t total = 0;
  std::string validator;
  std::uint64_t kept = 0;  // bytes in the package file, the start header among them
  bool fromKeptPart = false;
  HeaderRegion region;
  std::string regionBytes;
};

// kStale: the kept part is not of the package the server has (its start is damaged, or its
// record names another length), and the server must be asked afresh.
enum class HeadVerdict { kOverlap, kSequential, kDamaged, kStale };

// Nothing of a package whose bytes proved bad may be continued: the next download asks the
// server for all of it.
void DropKeptPart(const InstallPackage& package) {
  platform::RemoveFile(package.file);
  RemoveResumeRecord(package.file);
}

// The first bytes of the package, with its length and validator: from the kept part when an
// earlier download left one, else by a ranged request, written as the file's start.
HeadVerdict ReadPackageStart(const InstallPackage& package, PackageHead& head,
                             std::array<unsigned char, kStartHeaderSize>& bytes) {
  if (const auto kept = FindKeptPart(package.file, package.url); kept && kept->bytes >= kStartHeaderSize) {
    platform::File in;
    const auto read = in.openRegularForReading(package.file) ? in.read(bytes.data(), bytes.size()) : std::nullopt;
    if (!read || *read != bytes.size()) return HeadVerdict::kSequential;
    head.total = kept->record.total;
    head.validator = kept->record.validator;
    head.kept = kept->bytes;
    head.fromKeptPart = true;
    return HeadVerdict::kOverlap;
  }
  // A place that cannot take the package is the plain download's to report, before any request.
  std::FILE* out = platform::OpenFileStreamForWriting(package.file, platform::WriteFrom::kStart);
  if (out == nullptr) return HeadVerdict::kSequential;
  HttpAnswer answer;
  std::string body;
  const TransferResult result =
      DownloadEngine::GetInstance().FetchRange(package.url, 0, kStartHeaderSize - 1, "", answer, body);
  head.validator = answer.Validator();
  if (!result.ok() || !IsSendableValidator(head.validator)) {
    std::fclose(out);
    LOG_MAIN("download: no ranges for the package (", DescribeTransfer(result), "), unpacking after the download");
    return HeadVerdict::kSequential;
  }
  head.total = answer.contentRange->total;
  std::copy(body.begin(), body.end(), bytes.begin());
  // The record vouches only for bytes on the disk.
  const bool written = std::fwrite(body.data(), 1, body.size(), out) == body.size() && std::fflush(out) == 0 &&
                       platform::FlushFileStream(out);
  if (std::fclose(out) != 0 || !written ||
      !WriteResumeRecord(package.file, {package.url, head.validator, head.total, kStartHeaderSize})) {
    return HeadVerdict::kSequential;
  }
  head.kept = kStartHeaderSize;
  return HeadVerdict::kOverlap;
}

HeadVerdict ReadPackageHeadOnce(const InstallPackage& package, PackageHead& head) {
  std::array<unsigned char, kStartHeaderSize> bytes{};
  if (const HeadVerdict verdict = ReadPackageStart(package, head, bytes); verdict != HeadVerdict::kOverlap) {
    return verdict;
  }
  // The download's own check fails a package of another length, with its words in the log.
  if (package.check.size && *package.check.size != head.total) return HeadVerdict::kSequential;
  const auto start = ReadStartHeader(bytes);
  const auto region = start ? HeaderRegionOf(*start, head.total) : std::nullopt;
  if (!region && head.fromKeptPart) return HeadVerdict::kStale;
  if (!region) {
    LOG_MAIN("download: the package's start header is damaged or names a header outside its ", head.total, " bytes");
    return HeadVerdict::kDamaged;
  }
  head.region = *region;
  if (region->end - region->start > ArrivingPackage::kMemoryLimit / 2) return HeadVerdict::kSequential;
  HttpAnswer answer;
  const TransferResult result = DownloadEngine::GetInstance().FetchRange(package.url, region->start, region->end - 1,
                                                                         head.validator, answer, head.regionBytes);
  if (!result.ok()) {
    LOG_MAIN("download: the package's header could not be fetched (", DescribeTransfer(result),
             "), unpacking after the download");
    return HeadVerdict::kSequential;
  }
  if (answer.contentRange->total != head.total) return HeadVerdict::kStale;
  LOG_MAIN("download: header of ", region->end - region->start, " bytes at ", region->start, " of ", head.total,
           ", unpacking while the body downloads");
  return HeadVerdict::kOverlap;
}

HeadVerdict ReadPackageHead(const InstallPackage& package, PackageHead& head) {
  HeadVerdict verdict = ReadPackageHeadOnce(package, head);
  if (verdict != HeadVerdict::kStale) return verdict;
  LOG_MAIN("download: the kept part is not of the package on the server (its record says ", head.total,
           " bytes), downloading it afresh");
  DropKeptPart(package);
  head = {};
  verdict = ReadPackageHeadOnce(package, head);
  // A part that could not be removed is the plain download's to refuse.
  return verdict == HeadVerdict::kStale ? HeadVerdict::kSequential : verdict;
}

ArrivingPackage::RangeFetch FetchFrom(const std::string& url, const std::string& validator) {
  return [url, validator](std::uint64_t first, std::uint64_t last, std::string& failure) -> std::optional<std::string> {
    HttpAnswer answer;
    std::string body;
    const TransferResult result = DownloadEngine::GetInstance().FetchRange(url, first, last, validator, answer, body);
    if (result.ok()) return body;
    failure = "bytes " + std::to_string(first) + "-" + std::to_string(last) +
              " of the package could not be fetched: " + DescribeTransfer(result);
    return std::nullopt;
  };
}

// Why the staged unpack gave up. A failure of the package's own bytes (a checksum, a decoder's
// error) is told apart from the source's (the network, the file, a version that changed) and
// from the system's (the disk): only the first makes the kept bytes worthless.
struct UnpackFailure {
  arc7z::ArcException error;
  bool ofTheData = false;
};

bool IsSystemError(arc7z::HRESULT code) { return (static_cast<std::uint32_t>(code) >> 16) == 0x8007u; }

// How the body's download and the staged unpack ended, told once both have.
bool Finish(const InstallPackage& package, const InstallControls& controls, arc7z::StagedExtraction& staged,
            ArrivingPackage& source, const TransferResult& result, const std::optional<UnpackFailure>& unpacked) {
  if (unpacked && unpacked->ofTheData && !source.HasStartedOver()) {
    LOG_MAIN("download: the package's bytes are damaged, none of them is kept");
    DropKeptPart(package);
  }
  if (unpacked && result.code == CURLE_ABORTED_BY_CALLBACK) {
    TellUnpackFailed(controls, unpacked->error);
    return false;
  }
  if (!result.ok()) {
    LOG_MAIN("download err:", DescribeTransfer(result));
    TellInstallFailed(controls);
    return false;
  }
  if (source.HasStartedOver()) {
    // Another version came whole: none of the staged bytes may meet it.
    staged.discard();
    LOG_MAIN("7z decode again: the package changed while it downloaded");
    return UnpackPackage(package, controls, UnpackStart::kQuiet);
  }
  if (unpacked) {
    TellUnpackFailed(controls, unpacked->error);
    return false;
  }
  try {
    staged.place(platform::Utf8ToWide(package.gameDir));
  } catch (const arc7z::ArcException& e) {
    TellUnpackFailed(controls, e);
    return false;
  }
  Report("decode_end");
  LOG_MAIN("7z decode end");
  return true;
}

// The body downloads on this thread while the staged unpack reads it on another.
bool DownloadWhileUnpacking(const InstallPackage& package, const InstallControls& controls,
                            arc7z::StagedExtraction& staged, ArrivingPackage& source) {
  Report("decode_start");
  LOG_MAIN("7z decode start");
  LOG_MAIN(" packageName:", package.file, ", path:", package.gameDir);
  source.BodyStarted();
  std::optional<UnpackFailure> unpacked;
  std::thread unpack([&] {
    try {
      staged.stage(platform::Utf8ToWide(StagingFolderIn(package.gameDir)));
      return;
    } catch (const arc7z::ArcException& e) {
      unpacked = UnpackFailure{e, !source.Failed() && !IsSystemError(e.errorCode())};
    } catch (const std::exception& e) {
      unpacked = UnpackFailure{{std::string("the unpack failed: ") + e.what(), arc7z::kErrorFail}};
    } catch (...) {
      unpacked = UnpackFailure{{std::string("the unpack failed"), arc7z::kErrorFail}};
    }
    // A package that changed is downloaded on to its end: that version is unpacked after.
    if (!source.HasStartedOver()) source.Abandon();
  });
  // Whatever ends this function, the unpack hears of it before it is waited for.
  struct JoinUnpack {
    ArrivingPackage& source;
    std::thread& unpack;
    ~JoinUnpack() {
      if (!unpack.joinable()) return;
      source.Fail("the install ended");
      unpack.join();
    }
  } joinUnpack{source, unpack};
  const TransferResult result =
      DownloadEngine::GetInstance().DownloadPackage(package.url, package.file, package.check, &source);
  source.BodyEnded();
  TellDownloadEnded(&result);
  if (result.ok()) {
    SetStatus(controls, kStatusInstalling);
  } else {
    source.Fail(DescribeTransfer(result));
  }
  unpack.join();
  return Finish(package, controls, staged, source, result, unpacked);
}

}  // namespace

std::optional<bool> InstallOverlapped(const InstallPackage& package, const InstallControls& controls) {
  PackageHead head;
  switch (ReadPackageHead(package, head)) {
    case HeadVerdict::kSequential: return std::nullopt;
    case HeadVerdict::kDamaged:
    case HeadVerdict::kStale:
      // Its next start asks the server afresh.
      DropKeptPart(package);
      TellDownloadEnded(nullptr);
      TellInstallFailed(controls);
      return false;
    case HeadVerdict::kOverlap: break;
  }
  ArrivingPackage source(package.file, head.total, head.kept, FetchFrom(package.url, head.validator));
  source.Hold(head.region.start, std::move(head.regionBytes));
  try {
    const auto library = LoadPlugin();
    arc7z::ArcExtractor extractor(*library, arc7z::kFormatSevenZip);
    PrepareForGameFolder(extractor);
    std::optional<arc7z::StagedExtraction> staged;
    try {
      staged.emplace(extractor, source, platform::Utf8ToWide(package.file));
    } catch (const arc7z::ArcException& e) {
      // The archive's packed header is fetched as the header region is, and fails alike.
      if (source.Failed()) {
        LOG_MAIN("download: the package's header could not be read (", e.what(), "), unpacking after the download");
        return std::nullopt;
      }
      if (!IsSystemError(e.errorCode())) DropKeptPart(package);
      throw;
    }
    if (const auto shortfall = FindDiskShortfall(package, head.total - head.kept, staged->declaredSize())) {
      LOG_MAIN("download: not enough disk space: ", shortfall->needed, " bytes needed, ", shortfall->available,
               " available");
      TellDownloadEnded(nullptr);
      TellPlayer(controls, NoSpaceText(*shortfall));
      return false;
    }
    return DownloadWhileUnpacking(package, controls, *staged, source);
  } catch (const arc7z::ArcException& e) {
    TellDownloadEnded(nullptr);
    TellUnpackFailed(controls, e);
    return false;
  }
}

}  // namespace install
