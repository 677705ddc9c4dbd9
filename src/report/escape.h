// Text from level files and paths made safe for the structured reports: decoded to UTF-8
// and escaped for JSON string literals or HTML text.
#pragma once

#include <string>
#include <string_view>

// Bytes from files and paths as UTF-8: valid UTF-8 sequences are kept, every other
// byte is read as Windows-1252 (the five bytes Windows-1252 leaves undefined map to
// the C1 control of the same value).
std::string ToUtf8(std::string_view bytes);

// Appends bytes as a JSON string literal (quotes included), through ToUtf8, escaping
// '"', '\\' and every control character, so any input gives valid JSON. Control
// characters are C0, DEL and C1; they and U+2028/U+2029 (line ends to JavaScript) are
// written as \u00XX escapes, except \b \t \n \f \r.
void AppendJsonString(std::string& out, std::string_view bytes);

// Appends bytes as HTML text (safe in element content and in quoted attribute
// values), through ToUtf8, escaping & < > " ' and dropping/escaping control bytes:
// TAB, LF and CR stay, the other C0 controls and DEL become their Control Pictures
// (U+2400 to U+2421, so a NUL shows as a visible symbol), C1 controls become U+FFFD.
void AppendHtmlText(std::string& out, std::string_view bytes);
