#include "report/escape.h"

#include <array>
#include <cstdint>

namespace {

// Windows-1252 for the bytes 0x80 to 0x9F; the five it leaves undefined keep their value.
constexpr std::array<uint16_t, 32> kWindows1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

uint32_t FromWindows1252(uint8_t b) {
  return b >= 0x80 && b < 0xA0 ? kWindows1252[b - 0x80] : b;
}

inline bool Continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence of two or more bytes at p (the shortest form,
// no surrogate, nothing above U+10FFFF), or 0 when there is none; its code point goes to
// *code.
int SequenceAt(const uint8_t* p, size_t left, uint32_t* code) {
  const uint8_t b = p[0];
  if (b < 0xC2 || b > 0xF4) return 0;
  if (b < 0xE0) {
    if (left < 2 || !Continuation(p[1])) return 0;
    *code = (uint32_t{b} & 0x1F) << 6 | (p[1] & 0x3F);
    return 2;
  }
  // The second byte's range depends on the first: it rules out overlong forms (E0, F0),
  // surrogates (ED) and code points above U+10FFFF (F4).
  const uint8_t low = b == 0xE0 ? 0xA0 : (b == 0xF0 ? 0x90 : 0x80);
  const uint8_t high = b == 0xED ? 0x9F : (b == 0xF4 ? 0x8F : 0xBF);
  if (left < 2 || p[1] < low || p[1] > high) return 0;
  if (b < 0xF0) {
    if (left < 3 || !Continuation(p[2])) return 0;
    *code = (uint32_t{b} & 0x0F) << 12 | uint32_t{p[1] & 0x3Fu} << 6 | (p[2] & 0x3F);
    return 3;
  }
  if (left < 4 || !Continuation(p[2]) || !Continuation(p[3])) return 0;
  *code = (uint32_t{b} & 0x07) << 18 | uint32_t{p[1] & 0x3Fu} << 12 |
          uint32_t{p[2] & 0x3Fu} << 6 | (p[3] & 0x3F);
  return 4;
}

void AppendCodePoint(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    const char bytes[2] = {static_cast<char>(0xC0 | code >> 6),
                           static_cast<char>(0x80 | (code & 0x3F))};
    out.append(bytes, 2);
  } else {
    // Windows-1252 and the escapes give nothing above U+FFFF.
    const char bytes[3] = {static_cast<char>(0xE0 | code >> 12),
                           static_cast<char>(0x80 | (code >> 6 & 0x3F)),
                           static_cast<char>(0x80 | (code & 0x3F))};
    out.append(bytes, 3);
  }
}

constexpr char kHex[] = "0123456789abcdef";

void AppendUnicodeEscape(std::string& out, uint32_t code) {
  const char bytes[6] = {'\\', 'u', kHex[code >> 12 & 0xF], kHex[code >> 8 & 0xF],
                         kHex[code >> 4 & 0xF], kHex[code & 0xF]};
  out.append(bytes, 6);
}

// A format's rules: which ASCII bytes pass as they are (kPlain), how the others are
// written, and which code points above ASCII need writing in another way.
struct Utf8Format {
  static constexpr bool Plain(uint8_t) { return true; }
  static void Ascii(std::string&, uint8_t) {}
  static constexpr bool Special(uint32_t) { return false; }
  static void Write(std::string& out, uint32_t code) { AppendCodePoint(out, code); }
};

struct JsonFormat {
  static constexpr bool Plain(uint8_t b) { return b >= 0x20 && b < 0x7F && b != '"' && b != '\\'; }
  static void Ascii(std::string& out, uint8_t b) {
    char shortForm = 0;
    switch (b) {
      case '"': shortForm = '"'; break;
      case '\\': shortForm = '\\'; break;
      case '\b': shortForm = 'b'; break;
      case '\t': shortForm = 't'; break;
      case '\n': shortForm = 'n'; break;
      case '\f': shortForm = 'f'; break;
      case '\r': shortForm = 'r'; break;
      default: break;
    }
    if (shortForm != 0) {
      const char bytes[2] = {'\\', shortForm};
      out.append(bytes, 2);
    } else {
      AppendUnicodeEscape(out, b);
    }
  }
  // C1 controls, and the two line ends that JavaScript does not allow in a string.
  static constexpr bool Special(uint32_t code) {
    return code < 0xA0 || code == 0x2028 || code == 0x2029;
  }
  static void Write(std::string& out, uint32_t code) {
    if (Special(code)) {
      AppendUnicodeEscape(out, code);
    } else {
      AppendCodePoint(out, code);
    }
  }
};

struct HtmlFormat {
  static constexpr bool Plain(uint8_t b) {
    if (b < 0x20) return b == '\t' || b == '\n' || b == '\r';
    return b < 0x7F && b != '&' && b != '<' && b != '>' && b != '"' && b != '\'';
  }
  static void Ascii(std::string& out, uint8_t b) {
    switch (b) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // C0 controls and DEL as their Control Pictures.
        AppendCodePoint(out, 0x2400 + (b == 0x7F ? 0x21u : b));
        break;
    }
  }
  static constexpr bool Special(uint32_t code) { return code < 0xA0; }
  static void Write(std::string& out, uint32_t code) {
    AppendCodePoint(out, Special(code) ? 0xFFFD : code);
  }
};

template <typename Format>
constexpr std::array<bool, 128> MakePlainTable() {
  std::array<bool, 128> table{};
  for (int b = 0; b < 128; ++b) table[b] = Format::Plain(static_cast<uint8_t>(b));
  return table;
}

// Appends bytes decoded and escaped by Format. Runs of bytes that pass unchanged (plain
// ASCII and well-formed UTF-8 that needs nothing) are appended whole.
template <typename Format>
void Append(std::string& out, std::string_view bytes) {
  static constexpr std::array<bool, 128> kPlain = MakePlainTable<Format>();
  const auto* const data = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t size = bytes.size();
  out.reserve(out.size() + size + 2);
  size_t run = 0;  // start of the bytes passed but not yet appended
  size_t i = 0;
  auto flush = [&](size_t end) {
    if (end > run) out.append(bytes.data() + run, end - run);
  };
  while (i < size) {
    const uint8_t b = data[i];
    if (b < 0x80) {
      if (kPlain[b]) {
        ++i;
        continue;
      }
      flush(i);
      Format::Ascii(out, b);
      run = ++i;
      continue;
    }
    uint32_t code = 0;
    const int length = SequenceAt(data + i, size - i, &code);
    if (length > 0 && !Format::Special(code)) {
      i += static_cast<size_t>(length);
      continue;
    }
    flush(i);
    if (length > 0) {
      Format::Write(out, code);
      i += static_cast<size_t>(length);
    } else {
      Format::Write(out, FromWindows1252(b));
      ++i;
    }
    run = i;
  }
  flush(size);
}

}  // namespace

std::string ToUtf8(std::string_view bytes) {
  std::string out;
  Append<Utf8Format>(out, bytes);
  return out;
}

void AppendJsonString(std::string& out, std::string_view bytes) {
  out.reserve(out.size() + bytes.size() + 2);
  out.push_back('"');
  Append<JsonFormat>(out, bytes);
  out.push_back('"');
}

void AppendHtmlText(std::string& out, std::string_view bytes) { Append<HtmlFormat>(out, bytes); }
