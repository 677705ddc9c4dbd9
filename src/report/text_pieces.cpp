/*
 * Builds report text by appending to a string the caller owns; Printable wraps the appending form
 * for a fresh one.
 */
#include "report/text_pieces.h"

#include <charconv>

void AppendInt(std::string& out, int64_t value) {
  // The longest int64_t takes 20 characters with its sign, so to_chars always has room.
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

void AppendPrintable(std::string& out, const std::string& text) {
  // Appended whole, then the control characters replaced in place.
  const size_t from = out.size();
  out += text;
  for (size_t i = from; i < out.size(); ++i) {
    // As a signed char, a UTF-8 byte from 0x80 up would be negative and pass for a control byte.
    const auto b = static_cast<unsigned char>(out[i]);
    if (b < 0x20 || b == 0x7F) out[i] = '?';
  }
}

std::string Printable(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  AppendPrintable(out, text);
  return out;
}
