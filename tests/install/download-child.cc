// A launcher's package download in a process of its own, for the tests that end it mid-way as a
// player or the system would: download-child URL FILE. Its exit code is the libcurl code.
#include "install/download-engine.h"

int main(int argc, char** argv) {
  if (argc != 3) return 100;
  return static_cast<int>(DownloadEngine::GetInstance().DownloadPackage(argv[1], argv[2]).code);
}
