// With keys built in, the check takes a configuration only with a detached signature by one of
// them over its exact bytes, with a serial no older than the last one accepted, and with its
// package pinned. The configurations and signatures come from make-signed-configs.sh.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/config-check-fixture.h"
#include "app/config-signature.h"
#include "platform/registry.h"
#include "support/files.h"
#ifdef _WIN32
#include "support/win32-session.h"
#endif

namespace {

using namespace testing_config;

std::string Fixture(const std::string& name) {
  const fs::path file = fs::path(CVL_SIGNED_CONFIGS) / name;
  EXPECT_TRUE(fs::exists(file)) << "no fixture " << name;
  return testing_support::ReadFile(file);
}

constexpr char kDigest[] = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

class SignedConfig : public CheckDownloadConfig {
 protected:
  void SetUp() override {
    parent_ = std::getenv(kParentRoot) == nullptr;
    CheckDownloadConfig::SetUp();
    // Each test starts on a machine that has accepted nothing yet; its children share what it keeps.
    if (parent_) platform::DeleteRegistryKey(platform::RegistryRoot::kLocalMachine, "Software\\Corvela");
  }

  // Serves configuration `body` with `signature`, and runs the check in a child with keys a and b.
  void Serve(std::string body, std::string signature, int signatureStatus = 200) {
    body_ = std::move(body);
    signature_ = std::move(signature);
    signatureStatus_ = signatureStatus;
  }
  void ExpectRefused(int run, const std::string& reason) {
    EXPECT_EXIT(RunCheck(Logs(run), {}, {.keys = keys_}), ::testing::ExitedWithCode(1), "") << reason;
    EXPECT_EQ(testing_log::LogTexts(Logs(run)),
              (std::vector<std::string>{"cfg check start", "cfg check err:" + reason}));
  }
  void ExpectAccepted(int run, std::uint64_t serial) {
    const Expected expected{"/opt/g", "http://cdn.test/p.7z", "./cvl/p.7z", 1234, kDigest};
    EXPECT_EXIT(RunCheck(Logs(run), expected, {.keys = keys_}), ::testing::ExitedWithCode(0), "") << serial;
    EXPECT_EQ(testing_log::LogTexts(Logs(run)),
              (std::vector<std::string>{"cfg check start", "check path:/opt/g", "check gamePath:http://cdn.test/p.7z",
                                        "check packageName:./cvl/p.7z", "check packageSize:1234",
                                        std::string("check packageSha256:") + kDigest,
                                        "cfg verified, serial:" + std::to_string(serial), "cfg check end"}));
  }

#ifdef _WIN32
  testing_win32::KeptRegistryKey kept_{platform::RegistryRoot::kLocalMachine, "Software\\Corvela"};
#endif
  std::string keys_ = Fixture("built-in.pem");
  bool parent_ = false;  // not a child that runs one check
};

TEST_F(SignedConfig, EitherBuiltInKeyVerifiesTheExactBytesServed) {
  Serve(Fixture("serial-7.json"), Fixture("serial-7.json.a.sig"));
  ExpectAccepted(1, 7);
  Serve(Fixture("serial-7.json"), Fixture("serial-7.json.b.sig"));
  ExpectAccepted(2, 7);
}

TEST_F(SignedConfig, AConfigurationWithoutAGoodSignatureOrItsPinsIsRefusedAndNothingIsKept) {
  const std::string body = Fixture("serial-7.json");
  std::string changed = body;
  changed[changed.find("/opt/g") + 5] = 'h';
  const std::string good = Fixture("serial-7.json.a.sig");
  constexpr char kMismatch[] = "signature does not match the configuration";
  constexpr char kDamaged[] = "signature is damaged";
  const struct {
    const char* what;
    std::string body;
    std::string signature;
    int signatureStatus;
    std::string reason;
  } kCases[] = {
      {"the body changed by one byte", changed, good, 200, kMismatch},
      {"a signature of another body", body, Fixture("serial-4.json.a.sig"), 200, kMismatch},
      {"a key not built in", body, Fixture("serial-7.json.x.sig"), 200, kMismatch},
      {"one bit of the signature flipped", body,
       [&] {
         std::string flipped = good;
         flipped[10] ^= 0x01;
         return flipped;
       }(),
       200, kMismatch},
      {"no signature", body, "", 404, "no signature: 404"},
      {"a signature refused by the server", body, "", 403, "no signature: 403"},
      {"an empty signature", body, "", 200, "signature is empty"},
      {"half a signature", body, good.substr(0, good.size() / 2), 200, kDamaged},
      {"a signature that is no DER", body, "not a signature at all", 200, kDamaged},
      {"a signature with bytes after it", body, good + "xx", 200, kDamaged},
      {"a signature over 1 KiB", body, std::string(1025, '\x30'), 200, "signature is larger than 1024 bytes"},
      {"no serial", Fixture("no-serial.json"), Fixture("no-serial.json.a.sig"), 200,
       "a signed configuration must give serial"},
      {"a serial that is text", Fixture("serial-text.json"), Fixture("serial-text.json.a.sig"), 200,
       "serial is not a non-negative integer"},
      {"no package size", Fixture("no-size.json"), Fixture("no-size.json.a.sig"), 200,
       "a signed configuration must give packageSize"},
      {"no package digest", Fixture("no-digest.json"), Fixture("no-digest.json.b.sig"), 200,
       "a signed configuration must give packageSha256"},
  };
  int run = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Serve(c.body, c.signature, c.signatureStatus);
    ExpectRefused(++run, c.reason);
  }
  EXPECT_EQ(app::ReadAcceptedSerial(), std::nullopt);
}

// Only P-256 is the operator's curve: a key of another one, or a block that is no key, verifies
// nothing, even its own signature.
TEST_F(SignedConfig, AKeyOfAnotherCurveOrNoKeyAtAllVerifiesNothing) {
  const std::string noKey = "-----BEGIN PUBLIC KEY-----\nbm90IGEga2V5\n-----END PUBLIC KEY-----\n";
  keys_ = Fixture("p384.pub.pem") + noKey;
  Serve(Fixture("serial-7.json"), Fixture("serial-7.json.p384.sig"));
  ExpectRefused(1, "no usable key is built in");
  keys_ += Fixture("built-in.pem");
  Serve(Fixture("serial-7.json"), Fixture("serial-7.json.b.sig"));
  ExpectAccepted(2, 7);
}

// A signature fetch that fails on the way is as good as none.
TEST_F(SignedConfig, ASignatureThatCannotBeFetchedIsRefused) {
  const std::string body = Fixture("serial-7.json");
  server_.server().Get("/elsewhere/cfg.json", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/json");
  });
  server_.server().Get("/elsewhere/cfg.json.sig", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("http://127.0.0.1:" + std::to_string(testing_http::UnusedPort()) + "/cfg.json.sig");
  });
  PointAt(server_.Url("/elsewhere/cfg.json"));
  ExpectRefused(1, "no signature: Couldn't connect to server");
}

// An older signed configuration, replayed, would point at an older package.
TEST_F(SignedConfig, AnOlderSerialIsRefusedAndAnEqualOneTaken) {
  Serve(Fixture("serial-4.json"), Fixture("serial-4.json.a.sig"));
  ExpectAccepted(1, 4);
  EXPECT_EQ(app::ReadAcceptedSerial(), 4u);
  Serve(Fixture("serial-7.json"), Fixture("serial-7.json.b.sig"));
  ExpectAccepted(2, 7);
  Serve(Fixture("serial-7.json"), Fixture("serial-7.json.a.sig"));
  ExpectAccepted(3, 7);
  Serve(Fixture("serial-4.json"), Fixture("serial-4.json.a.sig"));
  ExpectRefused(4, "serial 4 is older than 7");
  Serve(Fixture("serial-0.json"), Fixture("serial-0.json.a.sig"));
  ExpectRefused(5, "serial 0 is older than 7");
  EXPECT_EQ(app::ReadAcceptedSerial(), 7u);
}

// The registry is the launcher's memory of what it accepted; one that cannot keep the serial must
// not keep the player from the game, and the log says so.
TEST_F(SignedConfig, ASerialThatCannotBeKeptIsLoggedAndTheConfigurationTaken) {
#ifdef _WIN32
  std::optional<testing_win32::ValueWritesDenied> denied;
  if (parent_) {
    ASSERT_TRUE(platform::RegistryKey::Create(platform::RegistryRoot::kLocalMachine, "Software\\Corvela"));
    denied.emplace(platform::RegistryRoot::kLocalMachine, "Software\\Corvela");
    ASSERT_TRUE(denied->denied());
  }
#else
  // A file where the registry's folder belongs: no root file can be written there, even by root.
  if (parent_) std::ofstream(logRoot_ / "registry") << "not a folder";
#endif
  Serve(Fixture("serial-7.json"), Fixture("serial-7.json.a.sig"));
  const Expected expected{"/opt/g", "http://cdn.test/p.7z", "./cvl/p.7z", 1234, kDigest};
  EXPECT_EXIT(RunCheck(Logs(1), expected, {.keys = keys_}), ::testing::ExitedWithCode(0), "");
  const std::vector<std::string> log = testing_log::LogTexts(Logs(1));
  ASSERT_EQ(log.size(), 9u);
  EXPECT_EQ(log[6].rfind("cfg serial not kept:", 0), 0u) << log[6];
  EXPECT_GT(log[6].size(), std::string("cfg serial not kept:").size()) << "the system's words";
  EXPECT_EQ(log[7], "cfg verified, serial:7");
}

}  // namespace
