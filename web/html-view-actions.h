#pragma once
// What the login page's calls and requests do, written once for the view of every system. The
// view of each system hands in the few things only it can do: start its page over, destroy its
// dialog, open a URL in the desktop's browser.
#include <cstdint>
#include <functional>
#include <string>

namespace web {

// What the page and the game client are started with, from the launcher's command line.
struct PageStartValues {
  std::string token;       // --tokenc, into the start URL
  std::string from;        // --fromc, into the start URL
  std::string gameDir;     // the install folder that holds the game client
  std::int32_t winId = 0;  // --winid, passed on to the client
};

// The view's side of a call of AppLogin.
struct LoginPageActions {
  std::int32_t dialogHandle = 0;    // the dialog's window handle; 0 without a dialog
  std::function<void()> startOver;  // loads the start URL again
  // Ends the dialog: at once, or, where the call runs inside the browser's own frames, once it
  // has returned. False when there is no dialog to end.
  std::function<bool()> destroyDialog;
};

// Each view keeps one: the page's calls of window.external.AppLogin.
class AppLoginCalls {
 public:
  // Starts the game client with `text` (UTF-8), reports "game_start", starts the page over and
  // destroys the dialog; or tells the player the game is still downloading and starts the page
  // over. The page's answer; false at once, doing nothing, while an earlier call is still in
  // progress: the message box runs a nested message loop in which the page goes on and may call
  // again, and a second call must neither stack a second box nor start the game under the first.
  bool Run(const std::string& text, const PageStartValues& values, const LoginPageActions& page);

 private:
  bool StartGame(const std::string& text, const PageStartValues& values, const LoginPageActions& page);

  bool inAppLogin_ = false;
};

// A new window's URL, which the hidden view never shows: an http or https URL goes to `open`
// (the desktop's default browser); any other is logged and dropped, since it would start
// whatever program the desktop has registered for its scheme.
void HandNewWindowToBrowser(const std::string& url, const std::function<void(const std::string&)>& open);

}  // namespace web
