// Line input and output for level files and the extract file.
#pragma once

#include <cstddef>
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
