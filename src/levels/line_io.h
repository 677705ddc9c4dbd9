// Line input and output for level files and the extract file.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

class InputFile;
class OutputFile;

// Reads the next line (LF, CR LF or a lone CR ends it; the end is not part of the line),
// leaves the file at the start of the following line and expands tabs to stops of 8
// columns. Returns true when the line held a control byte (0x00-0x06, 0x0B, 0x0E-0x1F).
// At the end of the file: an empty line, false, position unchanged.
bool ReadLine(InputFile& file, std::string& line);

// ReadLine for lines of any length: keeps at most keep bytes of the line in line (tabs
// expanded in them only) and hands every later byte of the line, in order and in
// pieces, to rest instead. The file still moves past the line end, and the whole line
// is tested for control bytes.
bool ReadLine(InputFile& file, std::string& line, size_t keep,
              const std::function<void(std::string_view)>& rest);

// Takes the bytes of a line past those kept (see ReadLineView).
class LineRest {
 public:
  virtual void Take(std::string_view bytes) = 0;

 protected:
  ~LineRest() = default;
};

// ReadLine with keep and rest for a reader that only looks at each line: *line is the
// line as ReadLine would leave it, a view into the file's buffer when the line lies
// whole in it with its end and holds no tab (no copy), or else into scratch. The view
// stays valid until the next call that reads the file.
bool ReadLineView(InputFile& file, std::string& scratch, size_t keep, LineRest& rest,
                  std::string_view* line);

namespace line_scan {

// Control bytes that mark a line (and so a file) as binary: every byte below 0x20
// except TAB (0x09), BEL (0x07), BS (0x08) and FF (0x0C).
inline bool IsControlByte(unsigned char c) {
  return c < 0x20 && c != 0x09 && c != 0x07 && c != 0x08 && c != 0x0C;
}

// The index of the first byte below 0x20 in bytes[i, n), or n. Line ends, tabs and
// control bytes are all below 0x20, so everything else is passed over eight bytes at a
// time: (w - 0x20 in each byte) & ~w has the high bit of a byte set for a byte below 0x20,
// and for no byte before the first such one (a borrow only comes from a byte below it).
inline int64_t NextLowByte(const char* bytes, int64_t i, int64_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHighs = 0x8080808080808080ULL;
    for (; i + 8 <= n; i += 8) {
      uint64_t word;
      std::memcpy(&word, bytes + i, sizeof word);
      const uint64_t low = (word - kOnes * 0x20) & ~word & kHighs;
      if (low != 0) return i + std::countr_zero(low) / 8;
    }
  }
  while (i < n && static_cast<unsigned char>(bytes[i]) >= 0x20) ++i;
  return i;
}

}  // namespace line_scan

// A line found whole in buffered bytes.
struct BufferedLine {
  size_t length = 0;  // the line's bytes, its end not included
  int64_t next = 0;   // where the following line starts
  bool control = false;
};

// The common line, read in place: finds the line that starts at bytes[0] among the
// available bytes when it is what ReadLine would give unchanged, that is when its end
// lies in the bytes (a CR with the byte after it, to tell CR LF), it holds no tab and it
// is at most keep bytes long. False for any other line: ReadLine reads that one.
inline bool FindBufferedLine(const char* bytes, int64_t available, size_t keep,
                             BufferedLine* line) {
  bool control = false;
  int64_t i = 0;
  while ((i = line_scan::NextLowByte(bytes, i, available)) < available) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\n' || c == '\r') break;
    if (c == '\t') return false;
    control = control || line_scan::IsControlByte(c);
    ++i;
  }
  if (i >= available || static_cast<uint64_t>(i) > keep) return false;
  int64_t next = i + 1;
  if (bytes[i] == '\r') {
    if (next == available) return false;
    if (bytes[next] == '\n') ++next;
  }
  line->length = static_cast<size_t>(i);
  line->next = next;
  line->control = control;
  return true;
}

// Writes the line followed by CR LF.
void WriteLine(OutputFile& file, const std::string& line);

// Trailing spaces (0x20 only).
inline void TrimRight(std::string& s) {
  size_t end = s.size();
  while (end > 0 && s[end - 1] == ' ') --end;
  s.resize(end);
}
void TrimLeft(std::string& s);   // leading spaces and tabs
void MakeUpper(std::string& s);  // ASCII a-z only
