/*
 * This is a table of RecordWriter cases. Each case writes into a buffer whose room is followed by
 * eight '#' guard bytes, then checks both the text written and that the guard bytes are untouched.
 * The cases cover the writer's room rules for text, characters, numbers in several bases and
 * widths, pointers, pieces of mixed types, and escaped outside values.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "util/cvlog/cvlog.h"

namespace {

// One case: a label for the failure trace, the room given to the writer, the calls made on it, and
// the text expected.
struct WriterCase {
  const char* what;
  size_t room;
  std::function<void(cvlog::RecordWriter&)> write;
  std::string expected;
};

TEST(RecordWriter, WritesWithinItsRoomAndNeverPastIt) {
  // A character needs two bytes of room, and a number is written only when more than 64 bytes
  // remain; otherwise nothing is written.
  const std::vector<WriterCase> cases = {
      {"text is cut at the end", 5, [](auto& w) { w.text("abcdefg", 7); }, "abcde"},
      {"a character needs two bytes of room", 1, [](auto& w) { w.character('x'); }, ""},
      {"a character in two bytes", 2, [](auto& w) { w.character('x'); }, "x"},
      {"a number needs more than 64 bytes", 64, [](auto& w) { w.number(42); }, ""},
      {"a number in 65 bytes", 65, [](auto& w) { w.number(42); }, "42"},
      {"zero fill up to the width", 100, [](auto& w) { w.number(7, 3); }, "007"},
      {"a width below the digits", 100, [](auto& w) { w.number(1234, 2); }, "1234"},
      {"zero", 100, [](auto& w) { w.number(0); }, "0"},
      {"base 16 in upper case", 100, [](auto& w) { w.number(0xABC, 0, 16); }, "ABC"},
      {"other bases in lower case", 100, [](auto& w) { w.number(8, 0, 8); }, "10"},
      {"base 2", 100, [](auto& w) { w.number(5, 4, 2); }, "0101"},
      {"a base that cannot be is taken as 10", 100, [](auto& w) { w.number(12, 0, 0); }, "12"},
      {"negative", 100, [](auto& w) { w.signedNumber(-42); }, "-42"},
      {"the most negative", 100, [](auto& w) { w.signedNumber(LLONG_MIN); }, "-9223372036854775808"},
      {"a pointer shows every digit", 100, [](auto& w) { w.pointer(reinterpret_cast<void*>(0x12AB)); },
       std::string(2 * sizeof(void*) - 4, '0') + "12AB"},
      {"pieces in order", 100, [](auto& w) { cvlog::AppendPieces(w, "id=", 5, ' ', std::string("x"), -1, 7u, true); },
       "id=5 x-17true"},
      {"values from outside with their control bytes escaped", 100,
       [](auto& w) {
         // A NUL embedded in a std::string must come out escaped, so the string is built with its
         // explicit length.
         const std::string nul("a\0b", 3);
         cvlog::AppendPieces(
             w, cvlog::Printable("path:", nul, ",", std::string_view("l1\r\nl2\t\x1B\x7F"), 3, "\xC3\xA9"));
       },
       "path:a\\x00b,l1\\r\\nl2\\t\\x1B\\x7F3\xC3\xA9"},
      {"an escape is cut at the end like text", 3, [](auto& w) { w.printableText("a\x01", 2); }, "a\\x"},
  };
  for (const WriterCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The room is followed by eight '#' bytes, which must stay untouched.
    std::string buffer(c.room + 8, '#');
    cvlog::RecordWriter w(buffer.data(), buffer.data() + c.room);
    c.write(w);
    // length() counts only the bytes actually written.
    EXPECT_EQ(buffer.substr(0, w.length()), c.expected);
    EXPECT_EQ(buffer.substr(c.room), std::string(8, '#'));  // nothing past the end
  }
}

// With 70 bytes of room, a width of 1000 is cut so the number fills 64 bytes: 63 zeros, then the
// digit.
TEST(RecordWriter, HugeWidthStaysWithinTheRoomANumberIsGuaranteed) {
  std::string buffer(80, '#');
  cvlog::RecordWriter w(buffer.data(), buffer.data() + 70);
  w.number(5, 1000);
  EXPECT_EQ(w.length(), 64u);
  EXPECT_EQ(buffer.substr(0, 64), std::string(63, '0') + "5");
  EXPECT_EQ(buffer.substr(70), std::string(10, '#'));
}

}  // namespace
