/*
 * Builds and takes apart command-line texts. JoinCommandLine quotes the process arguments so that
 * the option parser's split gives them back unchanged. CommandLineAfterProgram strips the program
 * word from a Windows line. ReadInfoRequest and InfoText answer the help and version requests
 * before any option parsing.
 */
#include "app/command-line.h"

#include <string_view>

#include "platform/encoding.h"

namespace app {

std::wstring JoinCommandLine(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (i > 1) line += ' ';
    // Only arguments holding a blank, a quote or a backslash are wrapped. For example, the
    // argument a b"c becomes "a b\"c", which the splitter turns back into a b"c. An empty argument
    // in the middle stays empty and yields an empty word between two blanks.
    if (argument.find_first_of(" \"\\") == std::string::npos) {
      line += argument;
      continue;
    }
    line += '"';
    for (const char c : argument) {
      if (c == '"' || c == '\\') line += '\\';
      line += c;
    }
    line += '"';
  }
  // The splitting ends a word only at a blank and drops an empty word at the end of the line, so
  // an empty last argument (an empty token, say) needs a blank after it to be kept.
  if (argc > 1 && argv[argc - 1][0] == '\0') line += ' ';
  // The arguments are joined as UTF-8 bytes and widened once at the end.
  return platform::Utf8ToWide(line);
}

std::wstring CommandLineAfterProgram(std::wstring_view line) {
  std::size_t i = 0;
  bool quoted = false;
  // Stops at the first blank or tab outside quotes; quotes inside the program word only toggle
  // that state. For example, "C:\a b\x.exe" -h yields -h.
  for (; i < line.size() && (quoted || (line[i] != L' ' && line[i] != L'\t')); ++i) {
    if (line[i] == L'"') quoted = !quoted;
  }
  while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
  return std::wstring(line.substr(i));
}

InfoRequest ReadInfoRequest(int argc, const char* const* argv) {
  // Any other count of arguments, none included, leaves the line to the option parser, so --help
  // followed by a second word is not an info request.
  if (argc != 2) return InfoRequest::kNone;
  const std::string_view word = argv[1];
  if (word == "--help" || word == "-h") return InfoRequest::kUsage;
  if (word == "--version") return InfoRequest::kVersion;
  return InfoRequest::kNone;
}

std::string InfoText(InfoRequest request) {
  // CVL_VERSION is joined by string-literal concatenation, so it must expand to a string literal.
  if (request == InfoRequest::kVersion) return "cvl_qx (Corvela launcher) " CVL_VERSION "\n";
  // Any request other than the version, kNone included, returns this usage text.
  return "Usage: cvl_qx [--winid ID] [--fromc TEXT] [--tokenc TEXT]\n"
         "       cvl_qx --help | --version\n"
         "\n"
         "Installs and starts the online game Corvela. Run from its install folder, it fetches the\n"
         "download configuration, downloads and unpacks the game package when the game is missing,\n"
         "shows the login page and starts the game client once the player has logged in.\n"
         "It needs an X11 display and allows one launcher per display and per install folder.\n"
         "\n"
         "Options (given by the game platform; all optional):\n"
         "  --winid ID      X11 window told by a close notice when the player closes the launcher\n"
         "  --fromc TEXT    where the start came from, passed on to the login page\n"
         "  --tokenc TEXT   login token, passed on to the login page\n"
         "  -h, --help      print this text and exit\n"
         "  --version       print the version and exit\n"
         "\n"
         "Writes:\n"
         "  ./cvl/                    the archive plug-in, the game package and the logs (./cvl/logs/)\n"
         "  ./uninst                  the uninstaller (run it there to remove the installation)\n"
         "  the game folder           named by the download configuration\n"
         "  the desktop folder        Corvela.desktop, a shortcut\n"
         "  $XDG_DATA_HOME            applications/io.corvela.Launcher.desktop, the menu entry, and the icons\n"
         "                            in icons/hicolor/ (default ~/.local/share)\n"
         "  $CVL_REGISTRY_DIR         the launcher's settings store\n"
         "                            (default $XDG_CONFIG_HOME/corvela/registry, ~/.config/...)\n"
         "Files that exist already are never replaced.\n";
}

}  // namespace app
