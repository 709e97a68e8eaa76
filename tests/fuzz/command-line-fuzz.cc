// The launcher's command line, fed both ways the launcher gets it: the input's NUL-separated
// pieces as the process arguments, joined as on Linux (alone, and as the values of the platform's
// three options), and the input whole as the raw line Windows hands over. The parser must never
// throw, a line it refuses must leave every launch parameter as it was, joined arguments must
// split back into the same words, and a parameter can only hold what an argument gave it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/cmdopt.h"
#include "app/command-line.h"
#include "app/krn-launch.h"
#include "fuzz/fuzz-check.h"
#include "platform/encoding.h"

namespace {

// Empty input: no arguments at all.
std::vector<std::string> Arguments(std::string_view input) {
  std::vector<std::string> arguments;
  if (input.empty()) return arguments;
  for (std::size_t begin = 0;;) {
    const std::size_t end = input.find('\0', begin);
    arguments.emplace_back(input.substr(begin, end - begin));
    if (end == std::string_view::npos) return arguments;
    begin = end + 1;
  }
}

// What the arguments say after the trip through wide text, which replaces what is not UTF-8.
std::string AsReceived(const std::string& argument) { return platform::WideToUtf8(platform::Utf8ToWide(argument)); }

bool StartsWithDash(const std::string& word) { return !word.empty() && word[0] == '-'; }

// A launch parameter holds either nothing or one argument's text: the option's value word or
// what follows "--name=".
bool CameFromAnArgument(const std::string& value, const std::string& option, const std::vector<std::string>& words) {
  if (value.empty()) return true;
  for (const std::string& word : words) {
    if (word == value || word == "--" + option + "=" + value) return true;
  }
  return false;
}

void CheckLauncher(const std::wstring& line, const std::vector<std::string>& words) {
  app::CKRNLaunchApp app;
  app.m_lpCmdLine = line;
  app.ParseCmdLine();

  app::cmdopt::parser options;
  options.add<std::int32_t>("winid", 0, false, 0);
  options.add<std::string>("fromc", 0, false, "");
  options.add<std::string>("tokenc", 0, false, "");
  if (line.empty() || !options.parse(platform::WideToUtf8(line))) {
    fuzz::Expect(app.m_nWinId == 0 && app.m_strFrom.empty() && app.m_strToken.empty(),
                 "a command line that is not read leaves every launch parameter as it was");
  }
  if (!words.empty()) {
    fuzz::Expect(CameFromAnArgument(app.m_strFrom, "fromc", words), "the source text is one argument's text");
    fuzz::Expect(CameFromAnArgument(app.m_strToken, "tokenc", words), "the token is one argument's text");
  }
}

void CheckJoinedArguments(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv = {"cvl_qx"};
  std::vector<std::string> received;
  for (const std::string& argument : arguments) {
    argv.push_back(argument.c_str());
    received.push_back(AsReceived(argument));
  }
  const std::wstring line = app::JoinCommandLine(static_cast<int>(argv.size()), argv.data());
  CheckLauncher(line, received);

  // Words that are no option come back as the stray words, one for one.
  bool plain = !received.empty();
  for (const std::string& word : received) plain = plain && !StartsWithDash(word);
  if (!plain) return;
  app::cmdopt::parser options;
  options.add<std::int32_t>("winid", 0, false, 0);
  fuzz::Expect(options.parse(platform::WideToUtf8(line)), "joined arguments always split");
  fuzz::Expect(options.rest() == received, "joined arguments split back into the same words");
}

// The game platform's own form, with the input's first two pieces as the source text and token:
// whatever they hold (blanks, quotes, dashes, nothing), the launcher gets them as they were sent.
void CheckPlatformValues(const std::vector<std::string>& pieces) {
  const std::string from = pieces.size() > 0 ? pieces[0] : "";
  const std::string token = pieces.size() > 1 ? pieces[1] : "";
  const char* argv[] = {"cvl_qx", "--winid", "1180", "--fromc", from.c_str(), "--tokenc", token.c_str()};
  app::CKRNLaunchApp app;
  app.m_lpCmdLine = app::JoinCommandLine(7, argv);
  app.ParseCmdLine();
  fuzz::Expect(app.m_nWinId == 1180 && app.m_strFrom == AsReceived(from) && app.m_strToken == AsReceived(token),
               "the platform's values arrive as they were sent");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> arguments = Arguments(input);
  CheckJoinedArguments(arguments);
  CheckPlatformValues(arguments);
  CheckLauncher(platform::Utf8ToWide(input), {});
  return 0;
}
