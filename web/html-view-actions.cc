#include "web/html-view-actions.h"

#include "install/download-engine.h"
#include "install/install-texts.h"
#include "install/install-worker.h"
#include "platform/message-box.h"
#include "platform/spawn.h"
#include "util/cvlog/main-logger.h"
#include "web/app-login.h"

namespace web {
namespace {

// A data: URL can be megabytes long; the log keeps its start.
constexpr size_t kLoggedUrlBytes = 200;

// The box of a client that cannot be started yet, then the page from its start.
void TellNotReadyAndStartOver(const LoginPageActions& page) {
  platform::ShowWarningBox(install::kNotReadyText, install::kPageBoxCaption);
  page.startOver();
}

}  // namespace

bool AppLoginCalls::Run(const std::string& text, const PageStartValues& values, const LoginPageActions& page) {
  if (inAppLogin_) return false;
  // Cleared however the call ends: a call that failed with an exception must not refuse every
  // later one.
  struct InCall {
    bool& flag;
    explicit InCall(bool& f) : flag(f) { flag = true; }
    ~InCall() { flag = false; }
  } inCall(inAppLogin_);
  return StartGame(text, values, page);
}

bool AppLoginCalls::StartGame(const std::string& text, const PageStartValues& values, const LoginPageActions& page) {
  const std::string clientPath = ClientPath(values.gameDir);
  if (!ClientPresent(install::g_bInstallFinished, clientPath)) {
    TellNotReadyAndStartOver(page);
    LOG_MAIN("wszExePath:", clientPath);
    LOG_MAIN("AppLogin file does not exist paht");
    return false;
  }

  LOG_MAIN("AppLogin Start Game");
  const ClientCommand command = FormatClientCommand(values.gameDir, text, values.winId, page.dialogHandle);
  if (!CommandLineFits(command)) {
    LOG_MAIN("AppLogin command line too long, client not started: ", command.commandLine.size(), " bytes");
    TellNotReadyAndStartOver(page);
    return false;
  }
  LOG_MAIN(command.commandLine);
  if (platform::Error error; !platform::StartProcess(command.program, command.arguments, &error)) {
    LOG_MAIN("AppLogin client start failed, error ", error.code, ": ", error.message);
  }
  install::DownloadEngine::GetInstance().ReportEvent("game_start");
  page.startOver();
  LOG_MAIN("AppLogin Start End");
  return page.destroyDialog();
}

void HandNewWindowToBrowser(const std::string& url, const std::function<void(const std::string&)>& open) {
  if (OpensInBrowser(url)) {
    open(url);
  } else {
    LOG_MAIN("NewWindow url dropped, not http or https: ", url.substr(0, kLoggedUrlBytes));
  }
}

}  // namespace web
