#pragma once
// AppLogin as the login page calls it, in the launcher's own dialog run in this process. Under
// Wine no page renders, so no script ever calls window.external, and the object lives in the
// launcher's process; here the test makes the call the script would make, with the dialog's own
// start-up decision before it.
#include <string>
#include <vector>

namespace testing_e2e {

struct AppLoginRun {
  bool ran = false;                // the dialog's modal loop ran and the call was made
  bool installStarted = false;     // the dialog took the client for missing and started an install
  std::string status;              // the status line when the call was made
  bool answer = false;             // what the page got back
  std::vector<std::string> boxes;  // the message boxes shown meanwhile (dismissed), their texts
};

// Runs dialog template 133 for the game folder `gameDir` (UTF-8, as the download configuration
// gives it) with the login page in it, as a fresh launcher does, and calls AppLogin with `text`
// once the modal loop runs. The install it may start is only recorded. The login page's address
// comes from CVL_STRING_148, the statistics' from CVL_STRING_154.
AppLoginRun CallAppLoginInLaunchersDialog(const std::string& gameDir, const std::string& text);

}  // namespace testing_e2e
