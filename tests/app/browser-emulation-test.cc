/*
 * Tests that writing the browser emulation value creates the machine-wide key when it is missing,
 * replaces a stale cvl_qx.exe value while leaving other values, touches nothing per-user, and
 * reports failure when the store is unwritable.
 */
#include "app/browser-emulation.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "support/files.h"
#include "support/launcher-sandbox.h"
#if defined(_WIN32)
#include "support/win32-session.h"
#endif

namespace {

using platform::RegistryKey;
using platform::RegistryRoot;
using testing_sandbox::LauncherSandbox;

TEST(BrowserEmulation, KeyCreatedWhenMissingAndValueOverwritten) {
  LauncherSandbox sandbox;
  // The sandbox starts with no such key, so the first write must create it.
  ASSERT_FALSE(RegistryKey::Open(RegistryRoot::kLocalMachine, app::kBrowserEmulationKey));
  ASSERT_TRUE(app::WriteBrowserEmulationValue());
  auto key =
      RegistryKey::Open(RegistryRoot::kLocalMachine,
                        "SOFTWARE\\Microsoft\\Internet Explorer\\MAIN\\FeatureControl\\FEATURE_BROWSER_EMULATION");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->GetDword("cvl_qx.exe"), 10000u);

  // A value of the wrong type and a neighbour check that a rewrite replaces only its own entry.
  ASSERT_TRUE(key->SetString("cvl_qx.exe", "stale"));
  ASSERT_TRUE(key->SetDword("other.exe", 11001));
  ASSERT_TRUE(app::WriteBrowserEmulationValue());
  EXPECT_EQ(key->GetDword("cvl_qx.exe"), 10000u);
  EXPECT_EQ(key->GetDword("other.exe"), 11001u);
  // Nothing goes to the per-user root.
  EXPECT_FALSE(RegistryKey::Open(RegistryRoot::kCurrentUser, app::kBrowserEmulationKey));
  // The sandbox's per-user registry file must not have been made either.
  EXPECT_FALSE(std::filesystem::exists(sandbox.registry() / "HKEY_CURRENT_USER.reg"));
}

TEST(BrowserEmulation, AnUnwritableStoreIsNoError) {
  LauncherSandbox sandbox;
#if defined(_WIN32)
  // The key refuses the value, as HKEY_LOCAL_MACHINE does to a user without administrator rights.
  ASSERT_TRUE(RegistryKey::Create(RegistryRoot::kLocalMachine, app::kBrowserEmulationKey));
  const testing_win32::ValueWritesDenied denied(RegistryRoot::kLocalMachine, app::kBrowserEmulationKey);
  ASSERT_TRUE(denied.denied());
#else
  // A plain file where the registry directory's parent should be makes the directory impossible to
  // create, so writes fail.
  testing_support::WriteFile(sandbox.root() / "file", "");
  sandbox.Set("CVL_REGISTRY_DIR", (sandbox.root() / "file/registry").string());
#endif
  EXPECT_FALSE(app::WriteBrowserEmulationValue());
}

}  // namespace
