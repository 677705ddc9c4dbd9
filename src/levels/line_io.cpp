#include "levels/line_io.h"

#include <cstdint>

#include "platform/file.h"

namespace {

constexpr int64_t kWindowSize = 256;

// Control bytes that mark a line (and so a file) as binary: every byte below 0x20
// except TAB (0x09), BEL (0x07), BS (0x08) and FF (0x0C).
inline bool IsControlByte(unsigned char c) {
  return c < 0x20 && c != 0x09 && c != 0x07 && c != 0x08 && c != 0x0C;
}

// Replaces every TAB by 1 to 8 spaces so that tab stops lie every 8 columns. Uses a
// scratch string whose buffer is swapped with the line's, so neither reallocates
// once both have grown to the longest line seen.
void ExpandTabs(std::string& line) {
  size_t tab = line.find('\t');
  if (tab == std::string::npos) return;
  thread_local std::string expanded;
  expanded.clear();
  expanded.append(line, 0, tab);
  for (size_t i = tab; i < line.size(); ++i) {
    char c = line[i];
    if (c == '\t') {
      expanded.append(8 - expanded.size() % 8, ' ');
    } else {
      expanded.push_back(c);
    }
  }
  line.swap(expanded);
}

}  // namespace

bool ReadLine(InputFile& file, std::string& line) {
  line.clear();
  bool control = false;
  const int64_t start = file.Position();

  char window[kWindowSize];
  int64_t carried = 0;   // bytes at the start of the window kept from the last read
  int64_t consumed = 0;  // line bytes taken so far (raw, before tab expansion)
  int64_t lineEnd = 0;   // length of the line end found: 0, 1 or 2

  for (;;) {
    const int64_t remaining = file.Length() - file.Position();
    if (remaining <= 0) break;  // the line ends at the end of the file

    bool final = false;
    int64_t want;
    if (remaining + carried > kWindowSize) {
      want = kWindowSize - carried;
    } else {
      want = remaining;
      final = true;
    }
    const int64_t got = file.Read(window + carried, want);
    // The file layer returns all bytes asked for inside its length unless reading
    // failed (the length then shrinks to where reading stopped). A failed read ends
    // the call quietly: the line keeps what was gathered, no seek, no tab expansion.
    // (want is at least 1 here, so a read of 0 bytes is such a failure too.)
    if (got < want) return control;
    const int64_t size = carried + got;

    bool found = false;
    bool carryCr = false;
    int64_t i = 0;
    for (; i < size; ++i) {
      const unsigned char c = static_cast<unsigned char>(window[i]);
      if (c == '\n') {
        lineEnd = 1;
        found = true;
        break;
      }
      if (c == '\r') {
        if (i + 1 < size) {
          lineEnd = window[i + 1] == '\n' ? 2 : 1;
          found = true;
        } else if (final) {
          lineEnd = 1;
          found = true;
        } else {
          carryCr = true;  // a CR LF pair may be split across two reads
        }
        break;
      }
      if (IsControlByte(c)) control = true;
    }
    line.append(window, static_cast<size_t>(i));
    consumed += i;
    if (found) break;
    if (carryCr) {
      window[0] = '\r';
      carried = 1;
    } else {
      carried = 0;
    }
  }

  if (!file.Seek(start + consumed + lineEnd)) return control;
  ExpandTabs(line);
  return control;
}

void WriteLine(OutputFile& file, const std::string& line) {
  if (!line.empty()) file.Write(line.data(), static_cast<int64_t>(line.size()));
  file.Write("\r\n", 2);
}

void TrimRight(std::string& s) {
  size_t end = s.size();
  while (end > 0 && s[end - 1] == ' ') --end;
  s.resize(end);
}

void TrimLeft(std::string& s) {
  size_t begin = 0;
  while (begin < s.size() && (s[begin] == ' ' || s[begin] == '\t')) ++begin;
  s.erase(0, begin);
}

void MakeUpper(std::string& s) {
  for (size_t i = s.size(); i-- > 0;) {
    if (s[i] >= 'a' && s[i] <= 'z') s[i] = static_cast<char>(s[i] - 0x20);
  }
}
