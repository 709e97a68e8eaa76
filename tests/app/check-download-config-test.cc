// The configuration's own rules: what the check reads from a body, and how each failure ends.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/config-check-fixture.h"

namespace {

using namespace testing_config;

// Each case runs the check in a child process with its own log folder. The stored package file is
// "./cvl/" followed by packageName exactly as given: "..game v2.7z" becomes "./cvl/..game v2.7z".
// Extra keys and the order of keys change nothing. The folder and URL are kept as written, with no
// check of case or scheme; an empty folder or URL is accepted.
TEST_F(CheckDownloadConfig, FillsTheConfigurationFromTheThreeStrings) {
  const struct {
    const char* what;
    std::string body;
    Expected expected;
  } kCases[] = {
      {"the three keys",
       R"({"path":"D:/Games/cvl","gamePath":"http://cdn.test/pkg/pkg.7z","packageName":"pkg.7z"})",
       {"D:/Games/cvl", "http://cdn.test/pkg/pkg.7z", "./cvl/pkg.7z"}},
      {"other keys and another order",
       R"({"packageName":"g.7z","version":3,"mirrors":["a","b"],"gamePath":"u","path":"/opt/g","x":{}})",
       {"/opt/g", "u", "./cvl/g.7z"}},
      {"empty folder and URL", R"({"path":"","gamePath":"","packageName":"p.7z"})", {"", "", "./cvl/p.7z"}},
      {"a URL without a scheme, names with dots and blanks",
       R"({"path":"/opt/g","gamePath":"cdn.test/p.7z","packageName":"..game v2.7z"})",
       {"/opt/g", "cdn.test/p.7z", "./cvl/..game v2.7z"}},
      {"https in capitals",
       R"({"path":"/opt/g","gamePath":"HTTPS://cdn.test/p.7z","packageName":"p.7z"})",
       {"/opt/g", "HTTPS://cdn.test/p.7z", "./cvl/p.7z"}},
      {"text outside ASCII and escapes",
       "{\"path\":\"/home/玩家/游戏\",\"gamePath\":\"http://h/\\u00e9.7z\",\"packageName\":\"a\\\"b.7z\"}",
       {"/home/玩家/游戏", "http://h/\xC3\xA9.7z", "./cvl/a\"b.7z"}},
  };
  // The run number picks the folder Logs(run), so each case's log is read apart from the others'.
  int run = 0;
  for (const auto& c : kCases) {
    // body_ is what the fixture's handler serves, so it must be set before the child is started
    // and fetches it.
    body_ = c.body;
    ++run;
    // Exit code 0 means the check returned and every member matched; 3 means it returned with
    // other values. The empty pattern accepts any stderr.
    EXPECT_EXIT(RunCheck(Logs(run), c.expected), ::testing::ExitedWithCode(0), "") << c.what;
    // The log is read after the child has ended. With no keys in ChildSetup, the success log
    // always carries "cfg not verified: no key is built in".
    EXPECT_EQ(testing_log::LogTexts(Logs(run)), SuccessLog(c.expected)) << c.what;
  }
}

// A block may end anywhere, even inside a string; the line end put after it must not break it.
TEST_F(CheckDownloadConfig, ABodyInSeveralBlocksReadsAsOne) {
  const std::vector<std::string> blocks = {R"({"path":"D:/Ga)", R"(mes/cvl","gamePath":"http://h/p)",
                                           R"(kg.7z","packageName":"pk)", R"(g.7z"})"};
  server_.server().Get("/blocks", [&](const httplib::Request&, httplib::Response& res) {
    // The chunked answer has no announced length, so the client learns where the body ends only
    // from the final chunk.
    res.set_chunked_content_provider("application/json", [&](std::size_t, httplib::DataSink& sink) {
      for (const std::string& block : blocks) {
        sink.write(block.data(), block.size());
        // The pause between writes lets the blocks reach the client as separate pieces rather than
        // one read.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      // done() sends the closing chunk; without it the body would never end.
      sink.done();
      return true;
    });
  });
  // This replaces the default URL that SetUp points the check at.
  PointAt(server_.Url("/blocks"));
  const Expected expected{"D:/Games/cvl", "http://h/pkg.7z", "./cvl/pkg.7z"};
  EXPECT_EXIT(RunCheck(Logs(1), expected), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(testing_log::LogTexts(Logs(1)), SuccessLog(expected));
}

// Every case ends the child with code 1 and exactly two log lines. For a 200 answer, the reason is
// the message of the JSON library's exception.
TEST_F(CheckDownloadConfig, ABodyThatIsNotTheDocumentEndsTheProcessWithItsReason) {
  const struct {
    int status;
    std::string body;
    std::string reason;  // how the last log line begins after "cfg check err:"
  } kCases[] = {
      // Only a final 200 carries the document, whatever the body of another answer holds.
      {404, "<html><head><title>404 Not Found</title></head><body>nginx</body></html>", "HTTP status 404"},
      {302, R"({"path":"g","gamePath":"http://h/p.7z","packageName":"p.7z"})", "HTTP status 302"},
      {206, R"({"path":"g","gamePath":"http://h/p.7z","packageName":"p.7z"})", "HTTP status 206"},
      {503, R"({"path":"g","gamePath":"http://h/p.7z","packageName":"p.7z"})", "HTTP status 503"},
      {200, R"({"path":"D:/Games/cvl","gamePath":)", "[json.exception.parse_error.101]"},
      {200, "", "[json.exception.parse_error.101]"},
      {200, R"({"path":"D:/Games/cvl","packageName":"pkg.7z"})",
       "[json.exception.out_of_range.403] key 'gamePath' not found"},
      {200, R"({"path":"g","gamePath":"u","packageName":7})", "[json.exception.type_error.302]"},
      {200, R"(["path","gamePath","packageName"])", "[json.exception.type_error.304]"},
  };
  int run = 0;
  for (const auto& c : kCases) {
    status_ = c.status;
    body_ = c.body;
    ++run;
    // The expected values are empty because the check must never return here.
    EXPECT_EXIT(RunCheck(Logs(run), {}), ::testing::ExitedWithCode(1), "") << c.body;
    const std::vector<std::string> log = testing_log::LogTexts(Logs(run));
    // An ASSERT rather than an EXPECT, so log[1] is read only when it exists.
    ASSERT_EQ(log.size(), 2u) << c.body;
    EXPECT_EQ(log[0], "cfg check start");
    // rfind(prefix, 0) == 0 checks only the beginning, because the library's message goes on with
    // details such as the position of the parse error.
    EXPECT_EQ(log[1].rfind("cfg check err:" + c.reason, 0), 0u) << log[1];
  }
}

// The package's size and digest are optional, but a key that is there must hold what it names:
// a typo must never turn the check off unseen.
TEST_F(CheckDownloadConfig, ThePackagesSizeAndDigestAreTakenOnlyInTheirForm) {
  // The same digest in capitals: an accepted digest is stored and logged in lower case, as in
  // `lower`.
  const std::string hex = "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08";
  const std::string lower = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
  constexpr char kNotASize[] = "packageSize is not a non-negative integer";
  constexpr char kNotADigest[] = "packageSha256 is not 64 hexadecimal digits";
  const struct {
    nlohmann::json keys;
    std::optional<std::uint64_t> size;
    std::string sha256;
    const char* reason;  // null: accepted
  } kCases[] = {
      {{{"packageSize", 1234567890123}, {"packageSha256", hex}}, 1234567890123, lower, nullptr},
      {{{"packageSize", 0}}, 0, "", nullptr},
      {{{"packageSha256", lower}}, std::nullopt, lower, nullptr},
      {{{"packageSize", "1234"}}, std::nullopt, "", kNotASize},
      {{{"packageSize", -1}}, std::nullopt, "", kNotASize},
      {{{"packageSize", 12.5}}, std::nullopt, "", kNotASize},
      {{{"packageSize", 1e3}}, std::nullopt, "", kNotASize},
      {{{"packageSize", nullptr}}, std::nullopt, "", kNotASize},
      {{{"packageSha256", hex.substr(1)}}, std::nullopt, "", kNotADigest},
      {{{"packageSha256", hex + "0"}}, std::nullopt, "", kNotADigest},
      {{{"packageSha256", hex.substr(1) + "g"}}, std::nullopt, "", kNotADigest},
      {{{"packageSha256", ""}}, std::nullopt, "", kNotADigest},
      {{{"packageSha256", 42}}, std::nullopt, "", kNotADigest},
      {{{"packageSha256", nlohmann::json::array({hex})}}, std::nullopt, "", kNotADigest},
  };
  int run = 0;
  for (const auto& c : kCases) {
    // update() adds the case's keys to the three required ones, or replaces them. The size
    // 1234567890123 needs more than 32 bits.
    nlohmann::json document = {{"path", "/opt/g"}, {"gamePath", "http://h/p.7z"}, {"packageName", "p.7z"}};
    document.update(c.keys);
    // dump() writes 1e3 as the float 1000.0 and 12.5 as a float, so both fail the integer test;
    // the string "1234" and null fail it too.
    body_ = document.dump();
    ++run;
    // The member values are compared only when the case is accepted; a rejected case never returns
    // to compare them.
    const Expected expected{"/opt/g", "http://h/p.7z", "./cvl/p.7z", c.size, c.sha256};
    if (c.reason == nullptr) {
      EXPECT_EXIT(RunCheck(Logs(run), expected), ::testing::ExitedWithCode(0), "") << body_;
      std::vector<std::string> log = SuccessLog(expected);
      // Beside the three texts, before the closing lines.
      if (c.size) log.insert(log.end() - 2, "check packageSize:" + std::to_string(*c.size));
      if (!c.sha256.empty()) log.insert(log.end() - 2, "check packageSha256:" + c.sha256);
      EXPECT_EQ(testing_log::LogTexts(Logs(run)), log) << body_;
    } else {
      // The failure log is exactly the start line and the reason, with none of the "check" lines
      // before it.
      EXPECT_EXIT(RunCheck(Logs(run), expected), ::testing::ExitedWithCode(1), "") << body_;
      EXPECT_EQ(testing_log::LogTexts(Logs(run)),
                (std::vector<std::string>{"cfg check start", std::string("cfg check err:") + c.reason}))
          << body_;
    }
  }
}

// "/moved" leads by 301 to an absolute URL. Its 307 target "brindle/PCDownloadCfg.json" is
// relative and resolves against "/package/" to kConfigPath, which serves body_.
TEST_F(CheckDownloadConfig, RedirectsToTheDocumentAreFollowedAndALoopEnds) {
  body_ = R"({"path":"/opt/g","gamePath":"http://h/p.7z","packageName":"p.7z"})";
  server_.server().Get("/moved", [this](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(server_.Url("/package/moved-again"), 301);
  });
  server_.server().Get("/package/moved-again", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("brindle/PCDownloadCfg.json", 307);
  });
  // A redirect to itself, with httplib's default status. Only the client's redirect limit ends it.
  server_.server().Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
  const Expected expected{"/opt/g", "http://h/p.7z", "./cvl/p.7z"};
  PointAt(server_.Url("/moved"));
  EXPECT_EXIT(RunCheck(Logs(1), expected), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(testing_log::LogTexts(Logs(1)), SuccessLog(expected));

  PointAt(server_.Url("/loop"));
  // The reason is libcurl's description of the failed transfer.
  EXPECT_EXIT(RunCheck(Logs(2), expected), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(testing_log::LogTexts(Logs(2)),
            (std::vector<std::string>{"cfg check start", "cfg check err:Number of redirects hit maximum amount"}));
}

// A package name that reaches out of the data folder, or a package URL that reads anything but the
// web, would make the install write or fetch where the server's configuration must not reach.
TEST_F(CheckDownloadConfig, ANameOrURLThatLeavesItsPlaceEndsTheProcess) {
  // The rejected names include both separator styles, the names "." and "..", an absolute path and
  // the empty name. A name with dots inside, as in the first test, is accepted.
  constexpr char kNotAName[] = "packageName is not a plain file name";
  constexpr char kNotWeb[] = "gamePath is not an http or https URL";
  const struct {
    std::string gamePath;
    std::string packageName;
    const char* reason;
  } kCases[] = {
      {"http://h/p.7z", "../uninst", kNotAName},  {"http://h/p.7z", "../../x", kNotAName},
      {"http://h/p.7z", "logs/p.7z", kNotAName},  {"http://h/p.7z", "/tmp/p.7z", kNotAName},
      {"http://h/p.7z", "..\\uninst", kNotAName}, {"http://h/p.7z", "..", kNotAName},
      {"http://h/p.7z", ".", kNotAName},          {"http://h/p.7z", "", kNotAName},
      {"file:///etc/hostname", "p.7z", kNotWeb},  {"FILE:/etc/hostname", "p.7z", kNotWeb},
      {"ftp://h/p.7z", "p.7z", kNotWeb},          {"0http://h/p.7z", "p.7z", kNotWeb},
      {"+file:///etc/hostname", "p.7z", kNotWeb},
  };
  int run = 0;
  for (const auto& c : kCases) {
    body_ = nlohmann::json{{"path", "/opt/g"}, {"gamePath", c.gamePath}, {"packageName", c.packageName}}.dump();
    ++run;
    // The scheme test rejects "FILE:" in capitals, while "HTTPS" passes in the first test. A
    // prefix such as "0" or "+" before the scheme is also refused.
    EXPECT_EXIT(RunCheck(Logs(run), {}), ::testing::ExitedWithCode(1), "") << body_;
    EXPECT_EQ(testing_log::LogTexts(Logs(run)),
              (std::vector<std::string>{"cfg check start", std::string("cfg check err:") + c.reason}))
        << body_;
  }
}

// A NUL would cut the folder or file the system sees short, and a line end would forge log lines.
TEST_F(CheckDownloadConfig, AControlCharacterInTheFolderOrTheNameEndsTheProcess) {
  constexpr char kPath[] = "path holds a control character";
  constexpr char kName[] = "packageName holds a control character";
  const struct {
    std::string path;
    std::string packageName;
    const char* reason;
  } kCases[] = {
      {std::string("/opt/g\0/etc", 11), "p.7z", kPath},
      {"/opt/g\ncheck path:/forged", "p.7z", kPath},
      {"/opt/g\x7F", "p.7z", kPath},
      {"/opt/g", std::string("\0", 1), kName},
      {"/opt/g", "p\t.7z", kName},
      {"/opt/g", "p\x1B[2J.7z", kName},
  };
  int run = 0;
  for (const auto& c : kCases) {
    // dump() writes the control characters as JSON escapes, so the check sees them only after
    // parsing.
    body_ = nlohmann::json{{"path", c.path}, {"gamePath", "http://h/p.7z"}, {"packageName", c.packageName}}.dump();
    ++run;
    EXPECT_EXIT(RunCheck(Logs(run), {}), ::testing::ExitedWithCode(1), "") << body_;
    EXPECT_EQ(testing_log::LogTexts(Logs(run)),
              (std::vector<std::string>{"cfg check start", std::string("cfg check err:") + c.reason}))
        << body_;
  }
  // The URL is the transfer's to judge; its line shows what it holds.
  body_ = R"({"path":"/opt/g","gamePath":"http://h/p.7z\r\ncheck path:/forged","packageName":"p.7z"})";
  // The accepted URL keeps its real CR and LF.
  const Expected expected{"/opt/g", "http://h/p.7z\r\ncheck path:/forged", "./cvl/p.7z"};
  ++run;
  EXPECT_EXIT(RunCheck(Logs(run), expected), ::testing::ExitedWithCode(0), "");
  // The logged line shows the CR and LF as the two-character escapes \r and \n, so the forged
  // "check path:" text stays on the gamePath line.
  EXPECT_EQ(testing_log::LogTexts(Logs(run)),
            (std::vector<std::string>{
                "cfg check start", "check path:/opt/g", "check gamePath:http://h/p.7z\\r\\ncheck path:/forged",
                "check packageName:./cvl/p.7z", "cfg not verified: no key is built in", "cfg check end"}));
}

// Nothing is shown while the configuration comes, so neither its size nor its pace may be left to
// the server: the fetch is cut off past 1 MiB, and after its time in total however slowly the
// bytes keep arriving.
TEST_F(CheckDownloadConfig, AnOversizedOrEndlessBodyEndsTheProcess) {
  // 2 << 20 is 2 MiB of padding, twice the 1 MiB cut-off. set_content announces that length up
  // front.
  const std::string big =
      R"({"path":"g","gamePath":"u","packageName":"p.7z","pad":")" + std::string(2 << 20, 'x') + "\"}";
  server_.server().Get(
      "/announced", [&](const httplib::Request&, httplib::Response& res) { res.set_content(big, "application/json"); });
  // Never ends by itself: only the launcher's cut-off stops it.
  const std::string block(64 * 1024, ' ');
  server_.server().Get("/endless", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [&](std::size_t, httplib::DataSink& sink) {
      // The provider is called again for as long as it returns true, so the stream ends only when
      // the client stops reading.
      return sink.write(block.data(), block.size());
    });
  });
  server_.server().Get("/drip", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [&](std::size_t, httplib::DataSink& sink) {
      // One space a second keeps the connection alive without ever finishing the body.
      std::this_thread::sleep_for(std::chrono::seconds(1));
      return sink.write(" ", 1);
    });
  });
  const struct {
    const char* path;
    ChildSetup setup;
    const char* description;
  } kCases[] = {
      {"/announced", {}, "Maximum file size exceeded"},
      {"/endless", {}, "Maximum file size exceeded"},
      // One byte a second passes any stall limit: only the limit in total ends it (without that
      // limit the case hangs for the hour of stall limit it is given).
      {"/drip", {.stallSeconds = 3600, .configTimeoutSeconds = 3}, "Timeout was reached"},
  };
  int run = 0;
  for (const auto& c : kCases) {
    PointAt(server_.Url(c.path));
    ++run;
    // Only the drip case changes the limits; the others run with the ChildSetup defaults.
    EXPECT_EXIT(RunCheck(Logs(run), {}, c.setup), ::testing::ExitedWithCode(1), "") << c.path;
    EXPECT_EQ(testing_log::LogTexts(Logs(run)),
              (std::vector<std::string>{"cfg check start", std::string("cfg check err:") + c.description}))
        << c.path;
  }
}

TEST_F(CheckDownloadConfig, AFailedTransferEndsTheProcessWithLibcurlsDescription) {
  server_.server().Get("/silent", [this](const httplib::Request&, httplib::Response& res) {
    // The announced length of 100 sends the headers; then the provider returns false without
    // writing, so no body byte follows.
    res.set_content_provider(100, "application/json", [this](std::size_t, std::size_t, httplib::DataSink&) {
      // The handler waits here so the connection stays open while the client's stall limit of 1
      // second runs out.
      server_.WaitForRelease();
      return false;
    });
  });
  const struct {
    const char* what;
    std::string url;
    ChildSetup setup;
    const char* description;
  } kCases[] = {
      {"nothing listens",
       "http://127.0.0.1:" + std::to_string(testing_http::UnusedPort()) + kConfigPath,
       {},
       "Couldn't connect to server"},
      {"headers and then nothing", server_.Url("/silent"), {.stallSeconds = 1}, "Timeout was reached"},
      {"no shared handle", server_.Url(kConfigPath), {.withoutHandle = true}, "Failed initialization"},
  };
  int run = 0;
  for (const auto& c : kCases) {
    PointAt(c.url);
    ++run;
    EXPECT_EXIT(RunCheck(Logs(run), {}, c.setup), ::testing::ExitedWithCode(1), "") << c.what;
    EXPECT_EQ(testing_log::LogTexts(Logs(run)),
              (std::vector<std::string>{"cfg check start", std::string("cfg check err:") + c.description}))
        << c.what;
  }
}

}  // namespace
