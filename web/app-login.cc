/*
 * Builds the login page's start URL, decides which URLs may open in the desktop's browser, and
 * forms the game client's path and command line. PercentEncode feeds FormatStartUrl, and
 * ClientPath is shared by the install check, ClientPresent and FormatClientCommand, so all of them
 * look at one file. A command is built first; CommandLineFits then checks its joined line.
 */
#include "web/app-login.h"

#include <cctype>

#include "platform/file-names.h"
#include "platform/file.h"
#include "web/base64.h"

namespace web {
namespace {

// A path that cannot be examined (a folder without read access, say) holds no client. The
// system is asked in its own form of the name, so that a folder named in any script is found.
bool ClientFileExists(const std::string& clientPath) {
  // Only whether a status comes back is asked, with links followed; the kind of entry is not
  // examined.
  return platform::StatusOf(clientPath, platform::LinkPolicy::kFollow).has_value();
}

}  // namespace

std::string PercentEncode(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  // Only a lower bound: each escaped byte takes three characters, so "a b" grows to "a%20b".
  encoded.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-' ||
        byte == '.' || byte == '_' || byte == '~') {
      encoded += c;
    } else {
      encoded += '%';
      // The high and low nibbles give the two digits: byte 0xC3 becomes "%C3".
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0xF];
    }
  }
  return encoded;
}

std::string FormatStartUrl(const std::string& loginUrl, const std::string& token, const std::string& from) {
  return loginUrl + "?qxtc=" + PercentEncode(token) + "&qxqd=" + PercentEncode(from);
}

bool OpensInBrowser(const std::string& url) {
  const size_t colon = url.find(':');
  if (colon == std::string::npos) return false;
  std::string scheme = url.substr(0, colon);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "http" || scheme == "https";
}

std::string ClientPath(const std::string& gameDir) { return gameDir + "/" + platform::kGameClientFileName; }

bool ClientInstalled(const std::string& gameDir) { return ClientFileExists(ClientPath(gameDir)); }

bool ClientPresent(bool installFinished, const std::string& clientPath) {
  return installFinished && ClientFileExists(clientPath);
}

ClientCommand FormatClientCommand(const std::string& gameDir, const std::string& pageText, std::int32_t winId,
                                  std::int32_t dialogHandle) {
  ClientCommand command;
  command.program = ClientPath(gameDir);
  // An empty text still yields a word, so the program is always followed by four words.
  command.arguments = {command.program, pageText.empty() ? "(null)" : Base64Encode(pageText), std::to_string(winId),
                       std::to_string(dialogHandle), "end"};
  // The words are joined with one space between each pair, which is the length CommandLineFits
  // measures.
  for (const std::string& word : command.arguments) {
    if (!command.commandLine.empty()) command.commandLine += ' ';
    command.commandLine += word;
  }
  return command;
}

// A line of exactly 1023 bytes fits, and one of 1024 does not.
bool CommandLineFits(const ClientCommand& command) { return command.commandLine.size() <= kMaxCommandLineBytes; }

}  // namespace web
