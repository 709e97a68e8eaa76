#pragma once
// The application object: runs start-up and shutdown and holds what start-up produces for the
// rest of the program (launch parameters and download configuration), which others only read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace app {

class CKRNLaunchApp {
 public:
  // Launch parameters, written once by ParseCmdLine.
  std::int32_t m_nWinId = 0;
  std::string m_strToken;
  std::string m_strFrom;

  // Download configuration, written once by CheckDownloadConfig.
  std::string m_strGameDir;
  std::string m_strPackageUrl;
  std::string m_strPackageFile;
  // What the package must be, when the configuration says: its length in bytes ("packageSize")
  // and its SHA-256 in lower-case hexadecimal ("packageSha256", empty when not given).
  std::optional<std::uint64_t> m_nPackageSize;
  std::string m_strPackageSha256;

  // The command line after the program, as the raw-command-line rule joins the arguments.
  std::wstring m_lpCmdLine;

  void ParseCmdLine();
  void CheckDownloadConfig();
  // The same check with `configKeys` (PEM public keys) in place of the ones built in: with keys,
  // only a configuration signed by one of them, with a serial no older than the last accepted
  // and a pinned package, is taken.
  void CheckDownloadConfig(std::string_view configKeys);
  bool DeployFiles();
  bool CreateDesktopShortcut();
};

extern CKRNLaunchApp theApp;

}  // namespace app
