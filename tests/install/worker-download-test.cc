// The install over a network that breaks and a package that may not be the publisher's: what the
// player sees, what the log says and what stays on disk, with the real plug-in unpacking.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "install/download-engine.h"
#include "install/install-worker.h"
#include "install/package-bytes.h"
#include "install/package-host.h"
#include "install/resume-record.h"
#include "install/worker-fixture.h"
#if !defined(_WIN32)
#include "install/pipe-deadline.h"
#endif
#include "support/archive-writer.h"
#include "support/child-process.h"
#include "support/files.h"

namespace {

using package_bytes::Sha256Of;

namespace fs = std::filesystem;
using install::InstallThreadProc;
using testing_support::ReadFile;
using worker_test::Item;
using worker_test::Recorder;

const std::vector<std::string> kAllEvents = {"download_start", "download_end", "decode_start", "decode_end"};
const std::vector<std::string> kErrorBox = {"下载出错请重新打开|提示"};
// Cases that count the requests of the download itself run it as a plain download, without the
// ranged requests of an install that unpacks while it downloads (tested on its own).

// A package of a client and `size` bytes that do not compress, stored as they are.
std::string GamePackage(std::size_t size) {
  std::string data(size, '\0');
  std::uint32_t state = 12345;
  for (char& c : data) {
    state = state * 1103515245 + 12345;
    c = static_cast<char>(state >> 24);
  }
  return arc7z::test::sevenZipArchive(
      {{Item(platform::kGameClientFileName), "#!/bin/sh\n"}, {L"data/world.bin", data}});
}

std::size_t CountContaining(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<std::size_t>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

class WorkerDownloadTest : public worker_test::WorkerFixture {};

// A server in trouble for a moment costs the player nothing: each try has its line in the log,
// the telemetry tells one download, and the first wait is the server's Retry-After.
TEST_F(WorkerDownloadTest, ThreeServerErrorsThenThePackageInstallWithoutABox) {
  server().Serve(GamePackage(1000));
  server().FailNext(3);
  Recorder recorder;

  InstallThreadProc(Package(server().Url("/flaky.7z")), recorder.Controls(), install::InstallMode::kSequential);

  EXPECT_TRUE(recorder.boxes.empty());
  EXPECT_EQ(ReadFile(GameClient()), "#!/bin/sh\n");
  EXPECT_EQ(server().PackageRequests(), 4);
  const std::vector<std::string> log = LogLinesUntil("7z decode end2");
  EXPECT_EQ(CountContaining(log, ", again in "), 3u) << testing::PrintToString(log);
  EXPECT_EQ(CountContaining(log, "download try 1:HTTP response code said error, HTTP status 503, again in 1000 ms"), 1u)
      << testing::PrintToString(log);
  EXPECT_EQ(CountContaining(log, "download try 4:complete, HTTP status 200"), 1u);
  ASSERT_TRUE(telemetry::WaitForReports(testing_support::kEventLimit));
  EXPECT_EQ(server().Events(), kAllEvents);
}

// The configuration's size and digest hold the package to the publisher's: a package that
// fails either is removed with its record before anything is unpacked, and the player is told.
TEST_F(WorkerDownloadTest, OnlyAPackageOfTheGivenSizeAndDigestIsUnpacked) {
  const std::string package = GamePackage(5000);
  const std::string digest = Sha256Of(package);
  const std::string otherDigest = Sha256Of(package + "x");
  const std::string size = std::to_string(package.size());
  const struct {
    const char* name;
    install::PackageCheck check;
    std::string logged;  // the "download err:" line; empty: installed
  } kCases[] = {
      {"size and digest right", {package.size(), digest}, ""},
      {"digest right", {std::nullopt, digest}, ""},
      {"size right", {package.size(), ""}, ""},
      {"digest wrong",
       {package.size(), otherDigest},
       "download err:SHA-256 check failed: expected " + otherDigest + ", got " + digest},
      {"size smaller",
       {package.size() - 1, digest},
       "download err:size check failed: expected " + std::to_string(package.size() - 1) + " bytes, got " + size},
      {"size larger",
       {package.size() + 1, ""},
       "download err:size check failed: expected " + std::to_string(package.size() + 1) + " bytes, got " + size},
  };
  server().Serve(package);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "game");
    install::g_bInstallFinished = false;
    ASSERT_TRUE(telemetry::WaitForReports(testing_support::kEventLimit));
    server().Reset();
    MarkLog();
    Recorder recorder;

    InstallThreadProc({server().Url("/pkg.7z"), "./cvl/game.7z", (root_ / "game").string(), c.check},
                      recorder.Controls());

    ASSERT_TRUE(telemetry::WaitForReports(testing_support::kEventLimit));
    if (c.logged.empty()) {
      EXPECT_TRUE(recorder.boxes.empty());
      EXPECT_TRUE(fs::exists(GameClient()));
      EXPECT_EQ(server().Events(), kAllEvents);
      continue;
    }
    EXPECT_EQ(recorder.boxes, kErrorBox);
    EXPECT_FALSE(fs::exists(GameClient()));
    EXPECT_FALSE(fs::exists("./cvl/game.7z")) << "a package that failed its check is not kept";
    EXPECT_FALSE(fs::exists(install::ResumeRecordPath("./cvl/game.7z")));
    EXPECT_EQ(server().Events(), (std::vector<std::string>{"download_start", "download_end"}));
    const std::vector<std::string> log = LogLinesUntil(c.logged);
    EXPECT_EQ(CountContaining(log, c.logged), 1u) << testing::PrintToString(log);
  }
}

// The launcher killed in the middle of a download: the next start asks only for the rest,
// checks the whole against the digest (the kept part read once from the disk) and installs.
TEST_F(WorkerDownloadTest, AKilledDownloadIsContinuedByTheNextStart) {
  const std::string package = GamePackage(2'000'000);
  package_host::PackageHost host("/game.7z", package, "\"build-7\"");
  host.Then({{.cutAfter = 1'200'000, .holdAtCut = true}});
  const pid_t child =
      testing_support::Spawn({fs::absolute(CVL_TEST_DOWNLOAD_CHILD).string(), host.Url(), "cvl/game.7z"},
                             testing_support::CurrentEnvironment(), root_, root_ / "child.out");
  ASSERT_NE(child, -1);
  ASSERT_TRUE(testing_support::WaitUntil([&] { return host.HeldAtCut(); }));
  // What the child has written is flushed while it waits for more, and its record says so.
  ASSERT_TRUE(testing_support::WaitUntil([&] {
    const auto record = install::ReadResumeRecord("cvl/game.7z");
    return record && record->flushed >= 1'000'000;
  }));
  testing_support::KillChild(child);
  host.Release();
  const std::uintmax_t kept = install::ReadResumeRecord("cvl/game.7z")->flushed;
  ASSERT_GT(kept, 0u);
  ASSERT_LT(kept, package.size());
  host.TakeRequests();

  Recorder recorder;
  InstallThreadProc({host.Url(), "./cvl/game.7z", (root_ / "game").string(), {package.size(), Sha256Of(package)}},
                    recorder.Controls(), install::InstallMode::kSequential);

  EXPECT_TRUE(recorder.boxes.empty());
  EXPECT_EQ(ReadFile(GameClient()), "#!/bin/sh\n");
  EXPECT_TRUE(ReadFile(root_ / "cvl/game.7z") == package);
  EXPECT_EQ(host.BytesSent(), package.size() - kept) << "only the rest is sent again";
  EXPECT_EQ(host.TakeRequests(),
            (std::vector<std::pair<std::string, std::string>>{{"bytes=" + std::to_string(kept) + "-", "\"build-7\""}}));
}

// A record of a part whose first half was flushed.
std::string RecordText(const std::string& url, const std::string& validator, std::size_t total) {
  return "url " + url + "\nvalidator " + validator + "\ntotal " + std::to_string(total) + "\nflushed " +
         std::to_string(total / 2) + "\n";
}

// What an earlier run left beside the package that cannot be trusted costs the player nothing: the
// download starts over at once, nothing of it reaches the server, the log says why, and the
// game installs. Nothing waits on a pipe: the worker is held to a deadline.
TEST_F(WorkerDownloadTest, WhatCannotBeTrustedBesideThePackageIsSetAsideAndTheGameInstalls) {
  const std::string package = GamePackage(300'000);
  package_host::PackageHost host("/game.7z", package, "\"build-7\"");
  const fs::path kept = root_ / "cvl/game.7z";
  const fs::path record = root_ / "cvl/game.7z.resume";
  const fs::path pipe = root_ / "pipe";
  const auto keepHalf = [&] { testing_support::WriteFile(kept, package.substr(0, package.size() / 2)); };
  const auto writeRecord = [&](const std::string& validator) {
    testing_support::WriteFile(record, RecordText(host.Url(), validator, package.size()));
  };
  const std::string refusedValidator = "resume record refused: its validator cannot be sent back";
  struct Case {
    const char* name;
    std::function<void()> leave;
    std::string logged;
  };
  std::vector<Case> cases = {
      {"a validator with a CR and a header of its own",
       [&] {
         keepHalf();
         writeRecord("\"build-7\"\rX-Injected: yes");
       },
       refusedValidator},
      {"a validator of more than a KiB",
       [&] {
         keepHalf();
         writeRecord("\"build-7" + std::string(install::kLongestValidator, '7') + "\"");
       },
       refusedValidator},
  };
#if !defined(_WIN32)
  const std::string refusedRecord = "resume record refused: not a regular file, removed";
  const std::string refusedPlace = "download: the package's place holds no regular file, removed";
  const auto makePipe = [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); };
  cases.push_back({"a pipe as the record",
                   [&] {
                     keepHalf();
                     makePipe(record);
                   },
                   refusedRecord});
  cases.push_back({"a link to a pipe as the record",
                   [&] {
                     keepHalf();
                     fs::create_symlink(pipe, record);
                   },
                   refusedRecord});
  cases.push_back({"a pipe as the kept part",
                   [&] {
                     writeRecord("\"build-7\"");
                     makePipe(kept);
                   },
                   refusedPlace});
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "game");
    for (const fs::path& path : {kept, record, pipe}) fs::remove(path);
#if !defined(_WIN32)
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
#endif
    ASSERT_NO_FATAL_FAILURE(c.leave());
    install::g_bInstallFinished = false;
    ASSERT_TRUE(telemetry::WaitForReports(testing_support::kEventLimit));
    server().Reset();
    MarkLog();
    host.TakeRequests();
    Recorder recorder;

    const auto install = [&] {
      InstallThreadProc(Package(host.Url()), recorder.Controls(), install::InstallMode::kSequential);
    };
#if defined(_WIN32)
    install();
#else
    ASSERT_TRUE(pipe_deadline::EndsWithin(install, testing_support::kEventLimit, {kept, record, pipe}))
        << "the worker waited on a pipe";
    EXPECT_TRUE(pipe_deadline::IsPipe(pipe)) << "what a link leads to stays";
#endif

    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_EQ(ReadFile(GameClient()), "#!/bin/sh\n");
    EXPECT_TRUE(ReadFile(kept) == package);
    EXPECT_FALSE(fs::exists(fs::symlink_status(record))) << "a complete download needs no record";
    const std::vector<std::string> headers = host.HeaderLines();
    EXPECT_EQ(host.TakeRequests(), (std::vector<std::pair<std::string, std::string>>{{"", ""}}))
        << "the download starts over at once";
    for (const std::string& header : headers) EXPECT_EQ(header.find("Injected"), std::string::npos) << header;
    const std::vector<std::string> log = LogLinesUntil("7z decode end2");
    EXPECT_EQ(CountContaining(log, c.logged), 1u) << testing::PrintToString(log);
  }
}

#if !defined(_WIN32)
// A link at the package's place is refused as ever, whatever it leads to: a link to a pipe makes
// the worker neither wait nor send a request, and both stay as they were.
TEST_F(WorkerDownloadTest, ALinkToAPipeAtThePackagesPlaceIsRefusedWithoutAWait) {
  package_host::PackageHost host("/game.7z", GamePackage(1000), "\"build-7\"");
  const fs::path kept = root_ / "cvl/game.7z";
  const fs::path pipe = root_ / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  fs::create_symlink(pipe, kept);
  Recorder recorder;

  ASSERT_TRUE(pipe_deadline::EndsWithin([&] { InstallThreadProc(Package(host.Url()), recorder.Controls()); },
                                        testing_support::kEventLimit, {kept, pipe}))
      << "the worker waited on a pipe";

  EXPECT_EQ(recorder.boxes, kErrorBox);
  EXPECT_FALSE(fs::exists(GameClient()));
  EXPECT_TRUE(host.TakeRequests().empty());
  EXPECT_TRUE(fs::is_symlink(kept));
  EXPECT_TRUE(pipe_deadline::IsPipe(pipe));
}
#endif

}  // namespace
