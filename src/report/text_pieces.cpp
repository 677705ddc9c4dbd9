/*
 * Appends numbers and cleaned text to a caller's string.
 */
#include "report/text_pieces.h"

#include <charconv>

void AppendInt(std::string& out, int64_t value) {
  // The longest int64_t takes 20 characters with its sign. to_chars writes no NUL, so the end
  // comes from result.ptr.
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void AppendPrintable(std::string& out, const std::string& text) {
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and turn into '?'; the cast keeps
    // UTF-8 names intact.
    const auto b = static_cast<unsigned char>(c);
    out.push_back(b < 0x20 || b == 0x7F ? '?' : c);
  }
}

std::string Printable(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  AppendPrintable(out, text);
  return out;
}
