// What a page's AppLogin text becomes on the game client's command line. The input holds the two
// window numbers (8 bytes), the game folder up to a NUL and then the page's text. The client
// receives the text's every byte back from the Base64 word, and the words after the program, split
// at blanks as the client splits them, are the login, the two windows and "end".
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz-check.h"
#include "web/app-login.h"
#include "web/base64.h"

namespace {

// The client's decoder: standard alphabet, '=' padding only at the end; nothing on any flaw.
std::optional<std::string> Base64Decode(std::string_view word) {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  if (word.size() % 4 != 0) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < word.size(); i += 4) {
    std::uint32_t group = 0;
    int padding = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const char c = word[i + j];
      const bool last = i + 4 == word.size();
      if (c == '=' && last && j >= 2 && (j == 3 || word[i + 3] == '=')) {
        ++padding;
        group <<= 6;
        continue;
      }
      const std::size_t value = kAlphabet.find(c);
      if (value == std::string_view::npos || padding > 0) return std::nullopt;
      group = group << 6 | static_cast<std::uint32_t>(value);
    }
    const char decoded[3] = {static_cast<char>(group >> 16), static_cast<char>(group >> 8), static_cast<char>(group)};
    bytes.append(decoded, 3 - padding);
  }
  return bytes;
}

std::vector<std::string> SplitAtBlanks(std::string_view line) {
  std::vector<std::string> words;
  for (std::size_t begin = 0;;) {
    const std::size_t end = line.find(' ', begin);
    words.emplace_back(line.substr(begin, end - begin));
    if (end == std::string_view::npos) return words;
    begin = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::int32_t windows[2] = {0, 0};
  if (size < sizeof windows) return 0;
  std::memcpy(windows, data, sizeof windows);
  std::string_view rest(reinterpret_cast<const char*>(data) + sizeof windows, size - sizeof windows);
  const std::size_t nul = rest.find('\0');
  const std::string gameDir(rest.substr(0, nul));
  const std::string pageText(nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1));

  const std::string login = web::Base64Encode(pageText);
  fuzz::Expect(login.size() == (pageText.size() + 2) / 3 * 4, "Base64 takes four characters for three bytes");
  fuzz::Expect(Base64Decode(login) == pageText, "the client decodes the page's very text");

  const web::ClientCommand command = web::FormatClientCommand(gameDir, pageText, windows[0], windows[1]);
  fuzz::Expect(command.program == gameDir + "/cvlclient", "the client is started from the game folder");
  const std::vector<std::string> expected = {command.program, pageText.empty() ? "(null)" : login,
                                             std::to_string(windows[0]), std::to_string(windows[1]), "end"};
  fuzz::Expect(command.arguments == expected, "the client gets the program, the login, both windows and end");
  std::vector<std::string> words = SplitAtBlanks(command.commandLine);
  fuzz::Expect(words.size() >= 4, "the command line holds the four words");
  words.erase(words.begin(), words.end() - 4);
  fuzz::Expect(std::vector<std::string>(expected.begin() + 1, expected.end()) == words,
               "the client splits the line's last four words back out");
  fuzz::Expect(web::CommandLineFits(command) == (command.commandLine.size() <= web::kMaxCommandLineBytes),
               "a line too long for the client's buffer is never started");
  return 0;
}
