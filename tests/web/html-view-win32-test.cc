// The login page on Windows: the real web browser control in a real window under Wine, against
// pages served on 127.0.0.1. Wine has no engine to render a page, so the control never finishes a
// document and never asks for window.external; the tests call what it would call (the host's
// GetExternal, the dispatch's Invoke, the event sink's Invoke) with the arguments it would pass.
#include <windows.h>
#include <commctrl.h>
#include <exdisp.h>
#include <exdispid.h>
#include <mshtmhst.h>
#include <objidl.h>
#include <olectl.h>
#include <gdiplus.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "client-record.h"
#include "install/install-worker.h"
#include "page-server.h"
#include "platform/encoding.h"
#include "platform/error.h"
#include "platform/file-names.h"
#include "platform/top-level-window.h"
#include "support/environment.h"
#include "support/launcher-dialog-win32.h"
#include "support/main-log.h"
#include "support/temp-dir.h"
#include "support/wait.h"
#include "support/win32-session.h"
#include "util/com-ptr.h"
#include "telemetry/report-queue.h"
#include "ui/dialog-layout.h"
#include "ui/main-dlg-win32.h"
#include "web/app-login-dispatch-win32.h"
#include "web/app-login.h"
#include "web/base-html-view.h"
#include "web/base64.h"
#include "web/browser-events-win32.h"
#include "web/html-view-actions.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Utf8Path;
using testing_web::WaitForRecord;

PageServer* g_server = nullptr;
std::optional<testing_support::TempDir> g_scratchDir;

constexpr char kBoxCaption[] = "来自网页的消息";
constexpr char kBoxText[] = "游戏正在下载";

// One server and one log for the program: the statistics address is read once, when the first
// report creates the download engine, and the logger is the process's.
class WebEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
    // What the launcher's dialog needs, as start-up prepares it.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    Gdiplus::GdiplusStartupInput gdiplus;
    Gdiplus::GdiplusStartup(&gdiplusToken_, &gdiplus, nullptr);
    g_server = new PageServer;
    testing_support::SetEnvironment("CVL_STRING_154", g_server->Url("/log/log"));
    testing_log::StartMainLog(g_scratchDir.emplace().path() / "logs");
  }
  void TearDown() override {
    cvlog::Instance()->Stop();
    delete g_server;
    Gdiplus::GdiplusShutdown(gdiplusToken_);
    ::OleUninitialize();
  }

 private:
  ULONG_PTR gdiplusToken_ = 0;
};
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new WebEnvironment);

// Whether the launcher's log gets the line `text` (the writer is a thread).
bool Logged(const std::string& text) {
  return testing_support::WaitUntil([&] {
    const std::vector<std::string> lines = testing_log::LogTexts(g_scratchDir->path() / "logs");
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  });
}

// Runs this thread's messages (the control's work arrives as messages) until `done` holds.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = testing_support::kEventLimit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
    ::Sleep(10);
  }
  return true;
}

// A plain top-level window with the placeholder control where the launcher's dialog has it.
class TestDialog : public IHtmlViewHost {
 public:
  explicit TestDialog(bool placeholder = true) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"CvlTestDialog";
    ::RegisterClassExW(&windowClass);
    window_ = ::CreateWindowExW(0, L"CvlTestDialog", L"Corvela test", WS_POPUP | WS_VISIBLE, 0, 0, 1280, 725, nullptr,
                                nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (placeholder) {
      ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 497, 132, 645, 438, window_,
                        reinterpret_cast<HMENU>(1009), ::GetModuleHandleW(nullptr), nullptr);
    }
  }
  ~TestDialog() override {
    if (::IsWindow(window_)) ::DestroyWindow(window_);
  }

  HWND GetDlgItem(int id) override { return ::GetDlgItem(window_, id); }
  HWND ClientArea() override { return window_; }
  // The launcher's raise.
  void BringToFront() override {
    ++raises;
    platform::ShowAndRaiseWindow(reinterpret_cast<platform::WindowId>(window_));
  }
  std::int32_t WindowHandle() override { return static_cast<std::int32_t>(reinterpret_cast<INT_PTR>(window_)); }
  bool DestroyWindow() override {
    ++destroyRequests;
    return ::DestroyWindow(window_);
  }

  HWND window_ = nullptr;
  int raises = 0;
  int destroyRequests = 0;
};

// A VARIANT that owns what it holds.
struct Variant {
  Variant() { ::VariantInit(&value); }
  explicit Variant(const std::wstring& text) : Variant() {
    value.vt = VT_BSTR;
    value.bstrVal = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  }
  ~Variant() { ::VariantClear(&value); }
  Variant(const Variant& other) : Variant() { ::VariantCopy(&value, const_cast<VARIANT*>(&other.value)); }
  VARIANT value;
};

Variant Number(int number) {
  Variant v;
  v.value.vt = VT_I4;
  v.value.lVal = number;
  return v;
}

Variant Null() {
  Variant v;
  v.value.vt = VT_NULL;
  return v;
}

Variant Object(IDispatch* object) {
  Variant v;
  v.value.vt = VT_DISPATCH;
  v.value.pdispVal = util::ComPtr<IDispatch>::share(object).detach();  // the variant's own reference
  return v;
}

// The call as a script makes it: the arguments last first, no named ones.
HRESULT Call(IDispatch* object, DISPID id, std::vector<Variant> arguments, VARIANT* result = nullptr) {
  std::vector<VARIANT> reversed;
  for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) reversed.push_back(it->value);
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  UINT argumentError = 0;
  return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, nullptr, &argumentError);
}

// window.external as the control gets it from the host.
util::ComPtr<IDispatch> External(CBaseHtmlView& view) {
  util::ComPtr<IDispatch> external;
  EXPECT_EQ(view.DocHostUIHandler()->GetExternal(external.put()), S_OK);
  return external;
}

long CountEvents(const std::string& type) {
  const std::vector<std::string> events = g_server->Events();
  return std::count(events.begin(), events.end(), type);
}

class HtmlViewWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // A report of the case before must not land among this one's.
    ASSERT_TRUE(telemetry::WaitForReports(testing_support::kEventLimit));
    g_server->Reset();
    // A token of the case's own: a view of a case before may still be asking for its page.
    values_ = {std::string("tok ") + ::testing::UnitTest::GetInstance()->current_test_info()->name(), "src",
               Utf8Path(gameDir_), 1180};
    fs::create_directories(gameDir_);
    install::g_bInstallFinished = true;
  }

  // The stand-in client as the game folder's client; it records itself into `record_`.
  void InstallRecordingClient() {
    fs::copy_file(fs::absolute(CVL_TEST_RECORDER), gameDir_ / platform::kGameClientFileName,
                  fs::copy_options::overwrite_existing);
  }

  // The requests for the start page with the token of the view made last. The control of a view
  // that is gone may still send its request (its start, or the start over after AppLogin) late
  // on a loaded machine, after the server's records were cleared.
  size_t StartRequests() const { return StartRequestsNow().size(); }
  std::vector<PageServer::Request> StartRequestsNow() const {
    std::vector<PageServer::Request> requests = g_server->Requests("/page/plain");
    std::erase_if(requests, [this](const PageServer::Request& request) {
      const auto token = request.params.find("qxtc");
      return token == request.params.end() || token->second != values_.token;
    });
    return requests;
  }

  testing_support::TempDir folder_;
  // A blank in the folder's name: the client's words must still arrive as they were.
  const fs::path gameDir_ = folder_.path() / "my games";
  const fs::path record_ = gameDir_ / "record";
  const testing_support::ScopedEnvironment loginPage_{"CVL_STRING_148", g_server->LoginUrl("plain")};
  CBaseHtmlView::StartValues values_;
};

TEST_F(HtmlViewWin32Test, TakesThePlaceholdersPlaceAndTheServerGetsTheStartUrl) {
  values_.token = "a b&c=d#e+中";
  values_.from = "x?y/z";
  TestDialog dialog;
  CBaseHtmlView view(values_);
  ASSERT_TRUE(view.CreateInDialog(&dialog));

  EXPECT_EQ(view.StartUrl(), g_server->LoginUrl("plain") + "?qxtc=a%20b%26c%3Dd%23e%2B%E4%B8%AD&qxqd=x%3Fy%2Fz");
  HWND window = view.GetSafeHwnd();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(::GetDlgItem(dialog.window_, 1009), window) << "the placeholder is gone, the view has its id";
  EXPECT_EQ(::GetParent(window), dialog.window_);
  EXPECT_TRUE(::IsWindowVisible(window));
  RECT place{};
  ::GetWindowRect(window, &place);
  ::MapWindowPoints(nullptr, dialog.window_, reinterpret_cast<POINT*>(&place), 2);
  EXPECT_EQ(std::vector<LONG>({place.left, place.top, place.right, place.bottom}),
            std::vector<LONG>({497, 132, 1142, 570}));
  ASSERT_NE(view.Browser(), nullptr);

  ASSERT_TRUE(PumpUntil([this] { return StartRequests() == 1; })) << "the control never asked for the page";
  const PageServer::Request request = StartRequestsNow()[0];
  EXPECT_EQ(request.params.at("qxtc"), values_.token);
  EXPECT_EQ(request.params.at("qxqd"), values_.from);
}

TEST_F(HtmlViewWin32Test, WithoutPlaceholderNoViewIsMade) {
  TestDialog dialog(false);
  CBaseHtmlView view(values_);
  EXPECT_FALSE(view.CreateInDialog(&dialog));
  EXPECT_EQ(view.GetSafeHwnd(), nullptr);
  EXPECT_EQ(view.Browser(), nullptr);
}

TEST_F(HtmlViewWin32Test, WindowExternalHasAppLoginAsDispatchIdOneAndNothingElse) {
  TestDialog dialog;
  CBaseHtmlView view(values_);
  ASSERT_TRUE(view.CreateInDialog(&dialog));
  const util::ComPtr<IDispatch> external = External(view);
  ASSERT_NE(external.get(), nullptr);
  EXPECT_EQ(External(view).get(), external.get()) << "one object, the view's own";

  const struct {
    const wchar_t* name;
    HRESULT result;
    DISPID id;
  } names[] = {
      {L"AppLogin", S_OK, 1},
      {L"applogin", S_OK, 1},
      {L"APPLOGIN", S_OK, 1},
      {L"AppLogin2", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
      {L"toString", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
      {L"", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN},
  };
  for (const auto& name : names) {
    SCOPED_TRACE(platform::WideToUtf8(name.name));
    LPOLESTR asked = const_cast<LPOLESTR>(name.name);
    DISPID id = 12345;
    EXPECT_EQ(external->GetIDsOfNames(IID_NULL, &asked, 1, LOCALE_USER_DEFAULT, &id), name.result);
    EXPECT_EQ(id, name.id);
  }
  EXPECT_EQ(Call(external.get(), 2, {Variant(L"x")}), DISP_E_MEMBERNOTFOUND);
}

TEST_F(HtmlViewWin32Test, AppLoginStartsTheClientWithItsWordsAndClosesTheDialog) {
  InstallRecordingClient();
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  const HANDLE launcherFile =
      ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(launcherFile, INVALID_HANDLE_VALUE);
  const struct {
    std::wstring text;
    std::string word;
  } cases[] = {
      {L"hi", "aGk="},
      {L"中文", web::Base64Encode("中文")},
      // A surrogate pair is one character: its four UTF-8 bytes.
      {L"\xD83D\xDE00", "8J+YgA=="},
      {L"", "(null)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    values_.token = "tok " + c.word;
    g_server->Reset();
    fs::remove(record_);
    testing_support::WriteFile(gameDir_ / "hold", "");
    TestDialog dialog;
    CBaseHtmlView view(values_);
    ASSERT_TRUE(view.CreateInDialog(&dialog));
    ASSERT_TRUE(PumpUntil([this] { return StartRequests() == 1; }));
    util::ComPtr<IDispatch> external = External(view);
    Variant answer;
    EXPECT_EQ(Call(external.get(), 1, {Variant(c.text)}, &answer.value), S_OK);
    external.reset();
    EXPECT_EQ(answer.value.vt, VT_BOOL);
    EXPECT_EQ(answer.value.boolVal, VARIANT_TRUE);
    // The call runs inside the control's own Invoke: the control is still there when it returns,
    // and goes with the dialog once the thread's messages run.
    EXPECT_NE(view.Browser(), nullptr) << "the control was closed inside its own call";
    EXPECT_EQ(dialog.destroyRequests, 0);
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(dialog.window_); })) << "the dialog was not closed";

    const std::optional<testing_web::Record> record = WaitForRecord(record_);
    ASSERT_TRUE(record) << "the client did not start";
    const std::string handle = std::to_string(static_cast<std::int32_t>(reinterpret_cast<INT_PTR>(dialog.window_)));
    EXPECT_EQ(record->argv,
              (std::vector<std::string>{web::ClientPath(values_.gameDir), c.word, "1180", handle, "end"}));
    EXPECT_EQ(record->directory, Utf8Path(fs::current_path())) << "the launcher's folder, not the game's";
    const HANDLE child = ::OpenProcess(PROCESS_DUP_HANDLE | SYNCHRONIZE, FALSE, record->pid);
    ASSERT_NE(child, nullptr);
    EXPECT_FALSE(testing_web::Holds(child, launcherFile)) << "the client holds a handle of the launcher";
    fs::remove(gameDir_ / "hold");
    ::WaitForSingleObject(child, static_cast<DWORD>(testing_support::kEventLimit.count()));
    ::CloseHandle(child);

    EXPECT_EQ(dialog.destroyRequests, 1);
    EXPECT_FALSE(::IsWindow(dialog.window_));
    EXPECT_EQ(view.GetSafeHwnd(), nullptr) << "the view's window goes with the dialog";
    EXPECT_TRUE(telemetry::WaitForReports(testing_support::kEventLimit));
    EXPECT_EQ(CountEvents("game_start"), 1);
  }
  ::CloseHandle(launcherFile);
}

TEST_F(HtmlViewWin32Test, CallDuringTheInstallShowsTheBoxStartsNothingAndStartsThePageOver) {
  InstallRecordingClient();
  install::g_bInstallFinished = false;
  TestDialog dialog;
  CBaseHtmlView view(values_);
  ASSERT_TRUE(view.CreateInDialog(&dialog));
  ASSERT_TRUE(PumpUntil([this] { return StartRequests() == 1; }));
  util::ComPtr<IDispatch> external = External(view);
  testing_win32::BoxDismisser boxes(kBoxCaption);
  Variant answer;
  EXPECT_EQ(Call(external.get(), 1, {Variant(L"hi")}, &answer.value), S_OK);
  external.reset();
  EXPECT_EQ(answer.value.vt, VT_BOOL);
  EXPECT_EQ(answer.value.boolVal, VARIANT_FALSE);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{kBoxText});
  EXPECT_TRUE(PumpUntil([this] { return StartRequests() == 2; })) << "the page did not start over";
  ::Sleep(300);
  EXPECT_FALSE(fs::exists(record_)) << "the client was started";
  EXPECT_TRUE(::IsWindow(dialog.window_));
  EXPECT_EQ(dialog.destroyRequests, 0);
}

TEST_F(HtmlViewWin32Test, BadCallsGetAnErrorAndReachNothing) {
  InstallRecordingClient();
  TestDialog dialog;
  CBaseHtmlView view(values_);
  ASSERT_TRUE(view.CreateInDialog(&dialog));
  util::ComPtr<IDispatch> external = External(view);
  testing_win32::BoxDismisser boxes(kBoxCaption);
  const struct {
    const char* name;
    std::vector<Variant> arguments;
    HRESULT result;
  } calls[] = {
      {"no argument", {}, DISP_E_BADPARAMCOUNT},
      {"two arguments", {Variant(L"a"), Variant(L"b")}, DISP_E_BADPARAMCOUNT},
      {"a number", {Number(5)}, DISP_E_TYPEMISMATCH},
      {"null", {Null()}, DISP_E_TYPEMISMATCH},
      {"an object", {Object(external.get())}, DISP_E_TYPEMISMATCH},
      {"a NUL inside", {Variant(std::wstring(L"a\0b", 3))}, E_INVALIDARG},
      {"a lone high surrogate", {Variant(L"a\xD800z")}, E_INVALIDARG},
      {"a lone low surrogate", {Variant(L"a\xDC00")}, E_INVALIDARG},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call.name);
    Variant answer;
    EXPECT_EQ(Call(external.get(), 1, call.arguments, &answer.value), call.result);
    EXPECT_EQ(answer.value.vt, VT_EMPTY);
  }
  EXPECT_TRUE(boxes.texts().empty());

  // Too long for the client's command line: refused with the box, as a client not yet there.
  Variant answer;
  EXPECT_EQ(Call(external.get(), 1, {Variant(std::wstring(1 << 20, L'x'))}, &answer.value), S_OK);
  EXPECT_EQ(answer.value.boolVal, VARIANT_FALSE);
  EXPECT_EQ(boxes.texts(), std::vector<std::string>{kBoxText});
  external.reset();

  ::Sleep(300);
  EXPECT_FALSE(fs::exists(record_)) << "the client was started";
  EXPECT_TRUE(::IsWindow(dialog.window_));
}

// DocumentComplete's arguments: the browser object that finished and its URL, by reference.
HRESULT DocumentComplete(IDispatch* sink, IDispatch* browser) {
  Variant url(L"http://127.0.0.1/frame");
  Variant urlReference;
  urlReference.value.vt = VT_VARIANT | VT_BYREF;
  urlReference.value.pvarVal = &url.value;
  return Call(sink, DISPID_DOCUMENTCOMPLETE, {Object(browser), urlReference});
}
HRESULT DocumentComplete(CBaseHtmlView& view) { return DocumentComplete(view.EventSink(), view.Browser()); }

TEST_F(HtmlViewWin32Test, EveryFinishedDocumentRestoresAndRaisesTheDialogAndReportsOnce) {
  TestDialog dialog;
  CBaseHtmlView view(values_);
  ASSERT_TRUE(view.CreateInDialog(&dialog));
  TestDialog other(false);
  ::ShowWindow(dialog.window_, SW_MINIMIZE);
  ::SetForegroundWindow(other.window_);
  ASSERT_TRUE(::IsIconic(dialog.window_));

  // The top page and a frame.
  EXPECT_EQ(DocumentComplete(view), S_OK);
  EXPECT_EQ(DocumentComplete(view), S_OK);
  PumpUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(dialog.raises, 2);
  EXPECT_FALSE(::IsIconic(dialog.window_));
  EXPECT_TRUE(::IsWindowVisible(dialog.window_));
  EXPECT_EQ(::GetForegroundWindow(), dialog.window_);
  EXPECT_EQ(::GetWindowLongW(dialog.window_, GWL_EXSTYLE) & WS_EX_TOPMOST, 0) << "left always on top";
  EXPECT_TRUE(telemetry::WaitForReports(testing_support::kEventLimit));
  EXPECT_EQ(CountEvents("web_load"), 2);
}

// The launcher's dialog with a page that must be made; false when the dialog never ran.
bool RunLauncherDialog(const CBaseHtmlView::StartValues& values,
                       const std::function<void(CBaseHtmlView&, HWND)>& inside) {
  const testing_win32::DialogRun run = testing_win32::RunLaunchersDialog(values, inside);
  EXPECT_TRUE(run.viewMade);
  return run.ran;
}

TEST_F(HtmlViewWin32Test, InTheLaunchersDialogAppLoginStartsTheClientWithTheDialogsHandleAndEndsIt) {
  InstallRecordingClient();
  std::string handle;
  ASSERT_TRUE(RunLauncherDialog(values_, [&](CBaseHtmlView& view, HWND dialog) {
    handle = std::to_string(static_cast<std::int32_t>(reinterpret_cast<INT_PTR>(dialog)));
    EXPECT_EQ(::GetDlgItem(dialog, 1009), view.GetSafeHwnd());
    util::ComPtr<IDispatch> external = External(view);
    Variant answer;
    EXPECT_EQ(Call(external.get(), 1, {Variant(L"hi")}, &answer.value), S_OK);
    EXPECT_EQ(answer.value.boolVal, VARIANT_TRUE);
    EXPECT_TRUE(::IsWindow(dialog)) << "the dialog and its control went inside the control's call";
    EXPECT_NE(view.Browser(), nullptr);
    // A second call of the same script, before the dialog's end has come: refused, no second start.
    Variant again;
    EXPECT_EQ(Call(external.get(), 1, {Variant(L"hi")}, &again.value), S_OK);
    EXPECT_EQ(again.value.boolVal, VARIANT_FALSE);
    external.reset();
    PumpUntil([&] { return !::IsWindow(dialog); });
    EXPECT_FALSE(::IsWindow(dialog)) << "the dialog stays";
    EXPECT_EQ(view.Browser(), nullptr) << "the control outlived the dialog";
  }));
  const std::optional<testing_web::Record> record = WaitForRecord(record_);
  ASSERT_TRUE(record) << "the client did not start";
  EXPECT_EQ(record->argv, (std::vector<std::string>{web::ClientPath(values_.gameDir), "aGk=", "1180", handle, "end"}));
  EXPECT_TRUE(telemetry::WaitForReports(testing_support::kEventLimit));
  EXPECT_EQ(CountEvents("game_start"), 1);
  EXPECT_TRUE(Logged("AppLogin call refused, the dialog is closing"));
}

TEST_F(HtmlViewWin32Test, InTheLaunchersDialogAFinishedDocumentRestoresAndRaisesIt) {
  InstallRecordingClient();
  ASSERT_TRUE(RunLauncherDialog(values_, [&](CBaseHtmlView& view, HWND dialog) {
    TestDialog other(false);
    ::ShowWindow(dialog, SW_MINIMIZE);
    ::SetForegroundWindow(other.window_);
    ASSERT_TRUE(::IsIconic(dialog));
    EXPECT_EQ(DocumentComplete(view), S_OK);
    EXPECT_FALSE(::IsIconic(dialog));
    EXPECT_EQ(::GetForegroundWindow(), dialog);
    EXPECT_EQ(::GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST, 0) << "left always on top";
  }));
}

// NewWindow2's arguments: where the browser object for the new window goes, and the cancel flag,
// holding `cancelBefore` when the sink is called (the control's own "go ahead" is false).
struct NewWindowAnswer {
  HRESULT result;
  util::ComPtr<IDispatch> browser;
  VARIANT_BOOL cancel;
};
NewWindowAnswer NewWindow2(IDispatch* sink, VARIANT_BOOL cancelBefore = VARIANT_TRUE) {
  NewWindowAnswer answer{E_FAIL, nullptr, cancelBefore};
  Variant target, cancel;
  target.value.vt = VT_DISPATCH | VT_BYREF;
  target.value.ppdispVal = answer.browser.put();
  cancel.value.vt = VT_BOOL | VT_BYREF;
  cancel.value.pboolVal = &answer.cancel;
  answer.result = Call(sink, DISPID_NEWWINDOW2, {target, cancel});
  return answer;
}
NewWindowAnswer NewWindow2(CBaseHtmlView& view, VARIANT_BOOL cancelBefore = VARIANT_TRUE) {
  return NewWindow2(view.EventSink(), cancelBefore);
}

// The object's identity, which COM gives through IUnknown.
IUnknown* Identity(IUnknown* object) {
  util::ComPtr<IUnknown> identity;
  object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(identity.put()));
  return identity.get();  // only compared, while `object` keeps it alive
}

TEST_F(HtmlViewWin32Test, NewWindowsGoToOneHiddenViewThatIsReused) {
  TestDialog dialog;
  CBaseHtmlView view(values_);
  ASSERT_TRUE(view.CreateInDialog(&dialog));
  const NewWindowAnswer first = NewWindow2(view);
  ASSERT_EQ(first.result, S_OK);
  ASSERT_NE(first.browser.get(), nullptr);
  EXPECT_EQ(first.cancel, VARIANT_FALSE);
  CBaseHtmlView* popup = view.PopupView();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(Identity(first.browser.get()), Identity(popup->Browser()));
  EXPECT_EQ(::GetParent(popup->GetSafeHwnd()), view.GetSafeHwnd());
  EXPECT_EQ(::GetDlgCtrlID(popup->GetSafeHwnd()), 10000);
  EXPECT_FALSE(::IsWindowVisible(popup->GetSafeHwnd()));

  const NewWindowAnswer second = NewWindow2(view);
  ASSERT_EQ(second.result, S_OK);
  EXPECT_EQ(view.PopupView(), popup);
  EXPECT_EQ(Identity(second.browser.get()), Identity(first.browser.get()));
  EXPECT_EQ(second.cancel, VARIANT_FALSE);
}

// BeforeNavigate2's seven arguments for `url`; `*cancelled` starts as the control has it, false.
HRESULT BeforeNavigate2(IDispatch* sink, IDispatch* browser, const std::string& url, VARIANT_BOOL* cancelled) {
  Variant address(platform::Utf8ToWide(url));
  Variant addressReference;
  addressReference.value.vt = VT_VARIANT | VT_BYREF;
  addressReference.value.pvarVal = &address.value;
  *cancelled = VARIANT_FALSE;
  Variant cancel;
  cancel.value.vt = VT_BOOL | VT_BYREF;
  cancel.value.pboolVal = cancelled;
  return Call(sink, DISPID_BEFORENAVIGATE2,
              {Object(browser), addressReference, Variant(), Variant(), Variant(), Variant(), cancel});
}

// Whether the view's sink cancels the navigation to `url`.
bool NavigationCancelled(CBaseHtmlView& view, const std::string& url) {
  VARIANT_BOOL cancelled = VARIANT_FALSE;
  EXPECT_EQ(BeforeNavigate2(view.EventSink(), view.Browser(), url, &cancelled), S_OK);
  return cancelled == VARIANT_TRUE;
}

// Makes `handler` the program the shell opens URLs of `scheme` with, for as long as this lives.
class UrlHandler {
 public:
  UrlHandler(const std::string& scheme, const fs::path& handler)
      : kept_(platform::RegistryRoot::kLocalMachine, "Software\\Classes\\" + scheme) {
    const std::wstring key = L"Software\\Classes\\" + platform::Utf8ToWide(scheme);
    const std::wstring command = L"\"" + handler.wstring() + L"\" \"%1\"";
    ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"URL Protocol", REG_SZ, L"", sizeof(wchar_t));
    ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, (key + L"\\shell\\open\\command").c_str(), nullptr, REG_SZ, command.c_str(),
                      static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  }

 private:
  testing_win32::KeptRegistryKey kept_;
};

TEST_F(HtmlViewWin32Test, HiddenViewOpensHttpAndHttpsInTheBrowserAndDropsOtherSchemes) {
  const fs::path handlerDir = folder_.path() / "browser";
  fs::create_directories(handlerDir);
  const fs::path handler = handlerDir / "browser.exe";
  fs::copy_file(fs::absolute(CVL_TEST_RECORDER), handler);
  const fs::path opened = handlerDir / "record";
  const UrlHandler http("http", handler), https("https", handler), custom("cvltest", handler);

  TestDialog dialog;
  CBaseHtmlView view(values_);
  ASSERT_TRUE(view.CreateInDialog(&dialog));
  EXPECT_FALSE(NavigationCancelled(view, "http://outside.invalid/main")) << "the page itself goes anywhere";
  NewWindowAnswer newWindow = NewWindow2(view);
  ASSERT_NE(newWindow.browser.get(), nullptr);
  newWindow.browser.reset();
  CBaseHtmlView& popup = *view.PopupView();

  // Each would start the recorder if it were handed to the shell.
  for (const std::string& url : {"file:///" + Utf8Path(handler), std::string("javascript:alert(1)"),
                                 std::string("cvltest://outside.invalid/x")}) {
    SCOPED_TRACE(url);
    EXPECT_TRUE(NavigationCancelled(popup, url));
  }
  ::Sleep(1500);
  EXPECT_FALSE(fs::exists(opened)) << testing_support::ReadFile(opened);

  for (const char* url : {"http://outside.invalid/one?a=1&b=2", "HTTPS://outside.invalid/two"}) {
    SCOPED_TRACE(url);
    fs::remove(opened);
    EXPECT_TRUE(NavigationCancelled(popup, url)) << "the hidden view never shows a page";
    const std::optional<testing_web::Record> record = WaitForRecord(opened);
    ASSERT_TRUE(record) << "the browser was not started";
    EXPECT_EQ(record->argv, (std::vector<std::string>{Utf8Path(handler), std::string(url)}));
  }
}

// A handler of the page's events whose every answer fails with an exception, as an allocation or
// a report thread that cannot start makes it fail.
class ThrowingHandler final : public web::BrowserEventHandler {
 public:
  void OnDocumentComplete() override { throw std::bad_alloc(); }
  IDispatch* OnNewWindow2() override {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "report thread");
  }
  bool BeforeNavigate2(const std::string&) override { throw 42; }
};

// An exception in the launcher's code stops at the control's call: the control gets a failure
// code, the line is logged, a new window or navigation stays refused, and the process goes on.
TEST_F(HtmlViewWin32Test, ExceptionsStopAtTheControlsCallsWithAFailureCode) {
  const struct {
    const char* what;
    std::function<bool(const std::string&)> appLogin;
    HRESULT result;
    std::string logged;
  } calls[] = {
      {"bad_alloc", [](const std::string&) -> bool { throw std::bad_alloc(); }, E_OUTOFMEMORY,
       "AppLogin failed, exception stopped at the browser control: std::bad_alloc"},
      {"system_error",
       [](const std::string&) -> bool {
         throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "report thread");
       },
       E_UNEXPECTED,
       "AppLogin failed, exception stopped at the browser control: report thread: " +
           std::make_error_code(std::errc::resource_unavailable_try_again).message()},
      {"no exception class", [](const std::string&) -> bool { throw 42; }, E_UNEXPECTED,
       "AppLogin failed, exception of unknown type stopped at the browser control"},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call.what);
    auto external = util::ComPtr<web::AppLoginDispatch>::adopt(new web::AppLoginDispatch(call.appLogin));
    Variant answer;
    EXPECT_EQ(Call(external.get(), web::kAppLoginDispId, {Variant(L"hi")}, &answer.value), call.result);
    EXPECT_EQ(answer.value.vt, VT_EMPTY);
    external.reset();
    EXPECT_TRUE(Logged(call.logged));
  }

  ThrowingHandler handler;
  auto sink = util::ComPtr<web::BrowserEventSink>::adopt(new web::BrowserEventSink(&handler));
  EXPECT_EQ(DocumentComplete(sink.get(), sink.get()), E_OUTOFMEMORY);
  const NewWindowAnswer newWindow = NewWindow2(sink.get(), VARIANT_FALSE);
  EXPECT_EQ(newWindow.result, E_UNEXPECTED);
  EXPECT_EQ(newWindow.browser.get(), nullptr);
  EXPECT_EQ(newWindow.cancel, VARIANT_TRUE) << "the new window would open outside the launcher";
  VARIANT_BOOL cancelled = VARIANT_FALSE;
  EXPECT_EQ(BeforeNavigate2(sink.get(), sink.get(), "http://outside.invalid/", &cancelled), E_UNEXPECTED);
  EXPECT_EQ(cancelled, VARIANT_TRUE);
  sink.reset();
  EXPECT_TRUE(Logged("browser event failed, exception stopped at the browser control: std::bad_alloc"));
  EXPECT_TRUE(Logged("browser event failed, exception of unknown type stopped at the browser control"));
}

// A call that ended in an exception does not leave AppLogin refusing every later call.
TEST_F(HtmlViewWin32Test, AnAppLoginThatThrowsLeavesTheNextCallFree) {
  testing_win32::BoxDismisser boxes(kBoxCaption);  // no client in the game folder: each call shows the box first
  web::AppLoginCalls calls;
  const web::LoginPageActions failing{0, [] { throw std::bad_alloc(); }, [] { return false; }};
  EXPECT_THROW(calls.Run("hi", values_, failing), std::bad_alloc);
  int startOvers = 0;
  const web::LoginPageActions counting{0, [&] { ++startOvers; }, [] { return false; }};
  EXPECT_FALSE(calls.Run("hi", values_, counting));
  EXPECT_EQ(startOvers, 1) << "the call after the failed one was refused";
  EXPECT_EQ(boxes.texts(), (std::vector<std::string>{kBoxText, kBoxText}));
}

// The control's events connected as the system does it, or refused as a control may refuse them.
HRESULT RefuseEvents(IWebBrowser2*, IDispatch*, DWORD* cookie) {
  *cookie = 0;
  return CONNECT_E_CANNOTCONNECT;
}
int g_connectionsLeft = 0;
HRESULT ConnectTheFirstOnly(IWebBrowser2* browser, IDispatch* sink, DWORD* cookie) {
  return g_connectionsLeft-- > 0 ? web::AdviseBrowserEvents(browser, sink, cookie)
                                 : RefuseEvents(browser, sink, cookie);
}

// Without its events the control would open new windows in a browser outside the launcher, for
// any scheme: a view whose events cannot be connected is not made, and the page's new window is
// refused when the hidden view's cannot.
TEST_F(HtmlViewWin32Test, EventsThatCannotBeConnectedAreLoggedAndNoNewWindowOpens) {
  const std::string refused = "web view: the browser control's events cannot be connected, error 0x80040202: " +
                              platform::ErrorText(CONNECT_E_CANNOTCONNECT);
  {
    TestDialog dialog;
    CBaseHtmlView view(values_);
    EXPECT_FALSE(view.CreateInDialog(&dialog, RefuseEvents));
    EXPECT_EQ(view.Browser(), nullptr);
    EXPECT_EQ(view.GetSafeHwnd(), nullptr);
    HWND placeholder = ::GetDlgItem(dialog.window_, 1009);
    wchar_t className[16] = {};
    ::GetClassNameW(placeholder, className, 16);
    EXPECT_EQ(::lstrcmpiW(className, L"Static"), 0) << "the placeholder is gone";
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(StartRequests(), 0u) << "the page was loaded";
    EXPECT_TRUE(Logged(refused));
    EXPECT_TRUE(Logged("login page not shown"));
  }
  {
    g_connectionsLeft = 1;
    TestDialog dialog;
    CBaseHtmlView view(values_);
    ASSERT_TRUE(view.CreateInDialog(&dialog, ConnectTheFirstOnly));
    const NewWindowAnswer newWindow = NewWindow2(view, VARIANT_FALSE);
    EXPECT_EQ(newWindow.result, S_OK);
    EXPECT_EQ(newWindow.browser.get(), nullptr);
    EXPECT_EQ(newWindow.cancel, VARIANT_TRUE);
    EXPECT_EQ(view.PopupView(), nullptr);
    EXPECT_TRUE(Logged("NewWindow refused: no hidden view"));
  }
}

// A page that cannot be made leaves the launcher's dialog as its template has it, with the
// status line shown and the install started.
TEST_F(HtmlViewWin32Test, InTheLaunchersDialogAPageThatCannotBeMadeLeavesTheStatusLineAndTheInstall) {
  const testing_win32::DialogRun run = testing_win32::RunLaunchersDialog(
      values_,
      [&](CBaseHtmlView& view, HWND dialog) {
        EXPECT_EQ(view.GetSafeHwnd(), nullptr);
        HWND line = ::GetDlgItem(dialog, ui::IDC_STATIC_STATUS);
        wchar_t text[64] = {};
        ::GetWindowTextW(line, text, 64);
        EXPECT_EQ(std::wstring(text), L"下载中");
        EXPECT_TRUE(::IsWindowVisible(line));
        EXPECT_NE(::GetDlgItem(dialog, 1009), nullptr) << "the page's frame is gone";
      },
      RefuseEvents);
  EXPECT_TRUE(run.ran);
  EXPECT_FALSE(run.viewMade);
  EXPECT_TRUE(run.installStarted);
}

}  // namespace
