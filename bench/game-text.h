/*
 * Builds pseudo-random text of an exact length from a fixed word list, words separated by spaces
 * or newlines, deterministic for a given generator state.
 */
#pragma once
// Text like a game's scripts and configuration: words, which LZMA packs to a fraction.
#include <cstddef>
#include <iterator>
#include <random>
#include <string>

namespace bench {

inline std::string TextLike(std::mt19937_64& random, std::size_t size) {
  static const char* const words[] = {
      "corvela", "launcher", "texture", "level",  "shader", "player", "quest",  "item", "sound", "config",
      "value",   "true",     "false",   "null",   "{",      "}",      "=",      "0.75", "1024",  "region",
      "north",   "south",    "dungeon", "dragon", "sword",  "shield", "potion", "gold", "silver"};
  std::string text;
  // The loop overshoots by at most one word and its separator, nine bytes here, so this avoids
  // reallocation.
  text.reserve(size + 16);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(words) - 1);
  std::uniform_int_distribution<int> line(0, 11);
  while (text.size() < size) {
    text += words[pick(random)];
    // About one separator in twelve is a newline.
    text += line(random) == 0 ? '\n' : ' ';
  }
  // Cuts the overshoot, possibly mid-word; a size of 0 yields an empty string.
  text.resize(size);
  return text;
}

}  // namespace bench
