#include "levels/line_io.h"

#include <cstdint>

#include "platform/file.h"
#include "platform/thread_scratch.h"

namespace {

// Replaces every TAB by 1 to 8 spaces so that tab stops lie every 8 columns. Uses a
// scratch string whose buffer is swapped with the line's, so neither reallocates
// once both have grown to the longest line seen; a scratch buffer larger than an
// ordinary line is let go, so one very long line leaves nothing behind.
void ExpandTabs(std::string& line) {
  constexpr size_t kKeptScratch = size_t{64} << 10;
  size_t tab = line.find('\t');
  if (tab == std::string::npos) return;
  struct TabScratch {
    std::string text;
  };
  std::string& expanded = ThreadScratch<TabScratch>().text;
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
  if (expanded.capacity() > kKeptScratch) std::string().swap(expanded);
}

// A line ends at LF, CR LF or a lone CR, wherever the buffer boundaries fall, so the
// line is scanned straight in the file's buffer and the position moves past its end.
// Bytes past the first keep go to rest.
template <typename Rest>
bool ReadLineKeeping(InputFile& file, std::string& line, size_t keep, const Rest& rest) {
  line.clear();
  bool control = false;
  bool tab = false;
  for (;;) {
    int64_t available = 0;
    const char* bytes = file.Peek(&available);
    if (available <= 0) {
      // The end of the file ends the line; so does a failed read, quietly: the line
      // keeps what was gathered, its tabs expanded like those of any line, so that a
      // copy of it (the extract file) reads back as the same row.
      break;
    }
    int64_t i = 0;
    bool ended = false;
    while ((i = line_scan::NextLowByte(bytes, i, available)) < available) {
      const unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == '\n' || c == '\r') {
        ended = true;
        break;
      }
      tab = tab || c == '\t';
      control = control || line_scan::IsControlByte(c);
      ++i;
    }
    const size_t scanned = static_cast<size_t>(i);
    const size_t room = keep - line.size();
    if (scanned <= room) {
      line.append(bytes, scanned);
    } else {
      line.append(bytes, room);
      rest(std::string_view(bytes + room, scanned - room));
    }
    if (!ended) {
      file.Skip(available);
      continue;
    }
    const bool cr = bytes[i] == '\r';
    file.Skip(i + 1);
    if (cr) {
      // A CR followed by LF, also across a buffer boundary, is one line end.
      const char* next = file.Peek(&available);
      if (available > 0 && next[0] == '\n') file.Skip(1);
    }
    break;
  }
  if (tab) ExpandTabs(line);
  return control;
}

}  // namespace

bool ReadLine(InputFile& file, std::string& line) {
  return ReadLineKeeping(file, line, line.max_size(), [](std::string_view) {});
}

bool ReadLine(InputFile& file, std::string& line, size_t keep,
              const std::function<void(std::string_view)>& rest) {
  return ReadLineKeeping(file, line, keep, rest);
}

bool ReadLineView(InputFile& file, std::string& scratch, size_t keep, LineRest& rest,
                  std::string_view* line) {
  int64_t available = 0;
  const char* bytes = file.Peek(&available);
  BufferedLine found;
  if (available > 0 && FindBufferedLine(bytes, available, keep, &found)) {
    *line = std::string_view(bytes, found.length);
    file.Skip(found.next);
    return found.control;
  }
  const bool control = ReadLineKeeping(file, scratch, keep,
                                       [&rest](std::string_view bytes) { rest.Take(bytes); });
  *line = scratch;
  return control;
}

void WriteLine(OutputFile& file, const std::string& line) {
  if (!line.empty()) file.Write(line.data(), static_cast<int64_t>(line.size()));
  file.Write("\r\n", 2);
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
