// The escapers for the structured reports: any bytes give valid UTF-8, valid JSON that
// reads back as the decoded text, and HTML text without markup characters.
#include "report/escape.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

// Whether s is well-formed UTF-8 (shortest forms, no surrogates, at most U+10FFFF), by
// code point arithmetic rather than by byte ranges.
bool ValidUtf8(const std::string& s) {
  // Works out each code point and then checks its range. For E2 82 AC, the lead byte gives 2, the
  // next byte makes it 0x82 and the last 0x20AC, which is above the least value 0x800 for three
  // bytes.
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<uint8_t>(s[i]);
    int extra = 0;
    uint32_t code = 0;
    if (b < 0x80) {
      code = b;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1;
      code = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2;
      code = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3;
      code = b & 0x07;
    } else {
      // A continuation byte in lead position, or F8 and above, starts no sequence.
      return false;
    }
    // The last byte of the sequence is at i + extra and must lie inside the string, so a sequence
    // cut off at the end is refused before it is read.
    if (extra > 0 && i + extra >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
      const auto c = static_cast<uint8_t>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      code = code << 6 | (c & 0x3F);
    }
    // The smallest code point that needs 0, 1, 2 or 3 extra bytes. E0 80 AF decodes to 0x2F, below
    // 0x800, so it is refused as overlong.
    const uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
    if (code < least[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

std::string Json(const std::string& bytes) {
  std::string out;
  AppendJsonString(out, bytes);
  return out;
}

std::string Html(const std::string& bytes) {
  std::string out;
  AppendHtmlText(out, bytes);
  return out;
}

// One table serves the decoder, JSON and HTML tests, so a new case is checked in all three.
struct Case {
  const char* name;
  std::string bytes;
  std::string utf8;  // what ToUtf8 must give
};

std::vector<Case> Cases() {
  using namespace std::string_literals;
  // Cases with NUL bytes need the s suffix: "a\0b\0"s holds four bytes, while a plain literal
  // would end at the first NUL. In a broken sequence each byte is decoded by itself: E2 82 before
  // an x gives U+00E2 and U+201A.
  return {
      {"empty", "", ""},
      {"plain", "Level 1: Easy", "Level 1: Easy"},
      {"quotes and backslashes", R"(a "b" \c\ 'd' \u0041)", R"(a "b" \c\ 'd' \u0041)"},
      {"markup", "<b>&amp;</b> x<y>z", "<b>&amp;</b> x<y>z"},
      {"control bytes", "\x01\x07\b\t\n\v\f\r\x1B\x1F\x7F", "\x01\x07\b\t\n\v\f\r\x1B\x1F\x7F"},
      {"NUL", "a\0b\0"s, "a\0b\0"s},
      {"valid UTF-8 kept", "Ca\xC3\xB1\xC3\xB3n \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBF",
       "Ca\xC3\xB1\xC3\xB3n \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBF"},
      {"highest code point kept", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"Latin-1 letters", "Caf\xE9 \xFC\xDF", "Caf\xC3\xA9 \xC3\xBC\xC3\x9F"},
      {"Windows-1252 quotes", "\x93quoted\x94 \x85", "\xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\xA6"},
      {"overlong slash", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"overlong three bytes", "\xE0\x80\xAF", "\xC3\xA0\xE2\x82\xAC\xC2\xAF"},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", "\xC3\xB0\xC2\x8F\xC2\xBF\xC2\xBF"},
      {"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
      {"F5 and FF", "\xF5\xFF", "\xC3\xB5\xC3\xBF"},
      {"truncated at end", "ab\xE2\x82", "ab\xC3\xA2\xE2\x80\x9A"},
      {"truncated in the middle", "\xE2\x82x\xF0\x9F\x98", "\xC3\xA2\xE2\x80\x9Ax\xC3\xB0\xC5\xB8\xCB\x9C"},
      {"lone continuation", "\x80\xBF", "\xE2\x82\xAC\xC2\xBF"},
      {"undefined Windows-1252 bytes", "\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"line separators", "\xE2\x80\xA8\xE2\x80\xA9", "\xE2\x80\xA8\xE2\x80\xA9"},
  };
}

// Windows-1252 for 0x80 to 0x9F as the standard table gives it; undefined bytes map to
// the C1 control of the same value.
const uint32_t kWindows1252[32] = {
    0x20AC, 0x81, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D, 0x017D, 0x8F, 0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D, 0x017E, 0x0178};

std::string Utf8Of(uint32_t code) {
  nlohmann::json j = nlohmann::json::parse("\"\\u" + [&] {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04x", code);
    return std::string(hex);
  }() + "\"");
  return j.get<std::string>();
}

TEST(EscapeTest, ToUtf8KeepsValidUtf8AndReadsEveryOtherByteAsWindows1252) {
  for (const Case& c : Cases()) {
    const std::string utf8 = ToUtf8(c.bytes);
    EXPECT_EQ(utf8, c.utf8) << c.name;
    EXPECT_TRUE(ValidUtf8(utf8)) << c.name;
  }
  // A single byte from 0x80 up is never valid UTF-8, so both loops reach the fallback. Here the
  // table decides: 0x93 is entry 19, U+201C.
  for (int b = 0x80; b < 0xA0; ++b) {
    EXPECT_EQ(ToUtf8(std::string(1, static_cast<char>(b))), Utf8Of(kWindows1252[b - 0x80]))
        << "byte " << b;
  }
  // From 0xA0 on, Windows-1252 agrees with Latin-1, so the byte value is the code point.
  for (int b = 0xA0; b < 0x100; ++b) {
    EXPECT_EQ(ToUtf8(std::string(1, static_cast<char>(b))), Utf8Of(static_cast<uint32_t>(b)))
        << "byte " << b;
  }
}

TEST(EscapeTest, JsonStringsParseBackToTheDecodedText) {
  std::vector<std::string> inputs;
  for (const Case& c : Cases()) inputs.push_back(c.bytes);
  // The x after the byte keeps a lead byte from being the last one, so these inputs test broken
  // sequences inside a string.
  for (int b = 0; b < 0x100; ++b) inputs.push_back(std::string(1, static_cast<char>(b)) + "x");
  for (const std::string& bytes : inputs) {
    std::string out = "{\"s\":";
    AppendJsonString(out, bytes);
    out += "}";
    // Checked first because parse throws on bad JSON, which would hide the text that failed.
    ASSERT_TRUE(nlohmann::json::accept(out)) << out;
    EXPECT_EQ(nlohmann::json::parse(out)["s"].get<std::string>(), ToUtf8(bytes)) << out;
    // Nothing below U+0020, no DEL, no raw C1 control and no U+2028/9 in the literal.
    EXPECT_TRUE(ValidUtf8(out));
    for (size_t i = 0; i < out.size(); ++i) {
      const auto c = static_cast<uint8_t>(out[i]);
      EXPECT_TRUE(c >= 0x20 && c != 0x7F) << out;
      // U+0080 to U+009F are encoded as C2 80 to C2 9F, so after C2 a byte of at least A0 rules
      // out a raw C1 control.
      if (c == 0xC2 && i + 1 < out.size()) {
        EXPECT_GE(static_cast<uint8_t>(out[i + 1]), 0xA0) << out;
      }
      EXPECT_FALSE(out.compare(i, 3, "\xE2\x80\xA8") == 0 || out.compare(i, 3, "\xE2\x80\xA9") == 0)
          << out;
    }
  }
  EXPECT_EQ(Json("a\"b\\c\n\x01\x7F"), R"("a\"b\\c\n\u0001\u007f")");
  EXPECT_EQ(Json(std::string("\0", 1)), R"("\u0000")");
  // A lone 81 falls back to U+0081, while C2 85 is already valid UTF-8 for U+0085. Both must come
  // out escaped, as must U+2028.
  EXPECT_EQ(Json("\x81\xC2\x85\xE2\x80\xA8"), R"("\u0081\u0085\u2028")");
}

TEST(EscapeTest, HtmlTextHasNoMarkupAndNoControls) {
  EXPECT_EQ(Html(R"(<a href="x">Tom & 'Jerry'</a>)"),
            "&lt;a href=&quot;x&quot;&gt;Tom &amp; &#39;Jerry&#39;&lt;/a&gt;");
  // The length 8 carries the NUL into the string. NUL, ESC and DEL become the visible symbols
  // U+2400, U+241B and U+2421, while tab and newline stay. The expected literal is split because
  // "\x80b" would be read as one longer hex escape.
  EXPECT_EQ(Html(std::string("a\0b\x1B\x7F\tc\n", 8)),
            "a\xE2\x90\x80" "b\xE2\x90\x9B\xE2\x90\xA1\tc\n");
  // C1 controls have no such symbols and become U+FFFD, whether they came from a lone byte or from
  // valid UTF-8.
  EXPECT_EQ(Html("\x81\xC2\x85\xE9"), "\xEF\xBF\xBD\xEF\xBF\xBD\xC3\xA9");
  for (const Case& c : Cases()) {
    const std::string out = Html(c.bytes);
    EXPECT_TRUE(ValidUtf8(out)) << c.name;
    EXPECT_EQ(out.find_first_of("<>\"'"), std::string::npos) << c.name;
    for (size_t i = 0; i < out.size(); ++i) {
      const auto b = static_cast<uint8_t>(out[i]);
      EXPECT_TRUE(b >= 0x20 ? b != 0x7F : (b == '\t' || b == '\n' || b == '\r')) << c.name;
      // Every ampersand in the output must start one of the five entities, so one from the input
      // can't pass through bare: "&amp;" has to come out as "&amp;amp;".
      if (b == '&') {
        const size_t end = out.find(';', i);
        ASSERT_NE(end, std::string::npos) << c.name;
        const std::string entity = out.substr(i, end + 1 - i);
        EXPECT_TRUE(entity == "&amp;" || entity == "&lt;" || entity == "&gt;" ||
                    entity == "&quot;" || entity == "&#39;")
            << c.name << ": " << entity;
      }
    }
  }
}

TEST(EscapeTest, TenMegabyteStringsAppendInPlace) {
  // Every byte value over and over, so each path of the decoder runs many times.
  std::string bytes;
  bytes.reserve(10u << 20);
  while (bytes.size() < (10u << 20)) {
    // One round adds 256 + 11 = 267 bytes. In the rising run no lead byte is followed by a
    // continuation byte, so the high bytes take the fallback; the text added after it brings valid
    // sequences of three and four bytes and characters that need escaping.
    for (int b = 0; b < 0x100; ++b) bytes.push_back(static_cast<char>(b));
    bytes += "\xE2\x82\xAC\xF0\x9F\x98\x80\"\\<&";
  }
  // The text already in the string must survive the append, so the long string is read back as
  // element 1 of the array.
  std::string out = "[1,";
  AppendJsonString(out, bytes);
  out += "]";
  ASSERT_TRUE(nlohmann::json::accept(out));
  const nlohmann::json parsed = nlohmann::json::parse(out);
  EXPECT_EQ(parsed[1].get<std::string>(), ToUtf8(bytes));
  EXPECT_TRUE(ValidUtf8(ToUtf8(bytes)));

  const std::string html = Html(bytes);
  EXPECT_TRUE(ValidUtf8(html));
  EXPECT_EQ(html.find('<'), std::string::npos);
}

}  // namespace
