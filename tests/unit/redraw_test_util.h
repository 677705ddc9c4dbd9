// Helpers for tests that redraw real levels: a level as a character picture, turned into
// any of the eight symmetries and written down again in other notations.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "levels/level.h"

namespace redraw_test {

// A level reduced to a character picture: its interior, with squares outside the walls
// (joined to the frame without crossing a wall) marked, cropped to what is not outside.
// When the man can walk out to the frame the level is open and nothing is marked.
struct Picture {
  std::vector<std::string> rows;  // '#', ' ', '$', '.', '*', '@', '+'
  std::vector<std::vector<bool>> outside;
  bool open = false;
};

inline Picture PictureOf(const CLevel& level) {
  const int32_t w = level.width;
  const int32_t h = level.height;
  auto free = [&](int32_t i) { return (level.cells[i] & kWallMask) == 0; };
  std::vector<bool> out(level.cells.size(), false);
  std::vector<int32_t> queue;
  for (int32_t i = 0; i < w * h; ++i) {
    const int32_t row = i / w;
    const int32_t column = i % w;
    const bool interior = row > 0 && row < h - 1 && column > 0 && column < w - 1;
    if (!interior) continue;
    const bool edge = row == 1 || row == h - 2 || column == 1 || column == w - 2;
    if (edge && free(i)) {
      out[i] = true;
      queue.push_back(i);
    }
  }
  for (size_t k = 0; k < queue.size(); ++k) {
    const int32_t p = queue[k];
    for (int32_t q : {p - 1, p + 1, p - w, p + w}) {
      if (level.cells[q] == kFrame || out[q] || !free(q)) continue;
      out[q] = true;
      queue.push_back(q);
    }
  }
  Picture picture;
  picture.open = out[level.manPos];
  if (picture.open) std::fill(out.begin(), out.end(), false);

  int32_t top = h, bottom = -1, left = w, right = -1;
  for (int32_t row = 1; row < h - 1; ++row) {
    for (int32_t column = 1; column < w - 1; ++column) {
      if (out[row * w + column]) continue;
      top = std::min(top, row);
      bottom = std::max(bottom, row);
      left = std::min(left, column);
      right = std::max(right, column);
    }
  }
  for (int32_t row = top; row <= bottom; ++row) {
    std::string line;
    std::vector<bool> outsideRow;
    for (int32_t column = left; column <= right; ++column) {
      const int32_t i = row * w + column;
      const uint8_t b = level.cells[i];
      char c = ' ';
      if (b & kWallMask) {
        c = '#';
      } else if (i == level.manPos) {
        c = (b & kTarget) ? '+' : '@';
      } else if ((b & kBox) && (b & kTarget)) {
        c = '*';
      } else if (b & kBox) {
        c = '$';
      } else if (b & kTarget) {
        c = '.';
      }
      line.push_back(out[i] ? ' ' : c);
      outsideRow.push_back(out[i]);
    }
    picture.rows.push_back(line);
    picture.outside.push_back(outsideRow);
  }
  return picture;
}

// The picture in symmetry `code`: bit 2 transposes, bit 0 flips top to bottom, bit 1
// mirrors left to right (applied in that order).
inline Picture Turn(const Picture& p, int code) {
  const int32_t h = static_cast<int32_t>(p.rows.size());
  const int32_t w = h == 0 ? 0 : static_cast<int32_t>(p.rows[0].size());
  const int32_t outW = code >= 4 ? h : w;
  const int32_t outH = code >= 4 ? w : h;
  Picture turned;
  turned.open = p.open;
  turned.rows.assign(static_cast<size_t>(outH), std::string(static_cast<size_t>(outW), ' '));
  turned.outside.assign(static_cast<size_t>(outH), std::vector<bool>(outW, false));
  for (int32_t row = 0; row < outH; ++row) {
    for (int32_t column = 0; column < outW; ++column) {
      int32_t x = (code & 1) ? outH - 1 - row : row;
      int32_t y = (code & 2) ? outW - 1 - column : column;
      if (code >= 4) std::swap(x, y);
      turned.rows[row][column] = p.rows[x][y];
      turned.outside[row][column] = p.outside[x][y];
    }
  }
  return turned;
}

// Ways to write a level down.
struct Style {
  const char* name;
  char floor;           // inside floor
  const char* margin;   // written before every row
  const char* lineEnd;
  bool tabs;            // runs of spaces that end at a tab stop become a TAB
  bool decorate;        // floor and boxes outside the walls (closed levels only)
};

inline const Style kStyles[] = {
    {"plain", ' ', "", "\n", false, false},
    {"dashes, CR LF", '-', "  ", "\r\n", false, false},
    {"underscores, CR", '_', "__", "\r", false, false},
    {"tabs", ' ', "\t", "\n", true, false},
    {"outer decoration, CR LF", ' ', " ", "\r\n", false, true},
};

inline std::string Tabify(const std::string& line) {
  std::string out;
  for (size_t block = 0; block < line.size(); block += 8) {
    if (block + 8 > line.size()) {
      out += line.substr(block);
      break;
    }
    std::string part = line.substr(block, 8);
    size_t keep = part.find_last_not_of(' ');
    keep = keep == std::string::npos ? 0 : keep + 1;
    out += keep < 8 ? part.substr(0, keep) + '\t' : part;
  }
  return out;
}

// A row is read as a level row only when its first character that is not filler (nor a
// TAB, which reads as spaces) is a wall or a box on a target.
inline bool ReadsAsRow(const std::string& row) {
  const size_t first = row.find_first_not_of("-=_ \t");
  return first != std::string::npos && (row[first] == '#' || row[first] == '*');
}

inline std::vector<std::string> Draw(const Picture& p, const Style& style, bool decorate) {
  std::vector<std::string> rows;
  if (decorate) rows.push_back("*-$ .");
  for (size_t r = 0; r < p.rows.size(); ++r) {
    std::string row;
    const size_t firstWall = p.rows[r].find('#');
    for (size_t c = 0; c < p.rows[r].size(); ++c) {
      char ch = p.rows[r][c];
      if (p.outside[r][c] && decorate) {
        ch = c > firstWall && (r * 7 + c * 3) % 5 == 0 ? '$' : '-';
      } else if (ch == ' ') {
        ch = style.floor;
      }
      row.push_back(ch);
    }
    if (decorate) row += r % 2 == 0 ? "  $ " : "-.*";
    rows.push_back(row);
  }
  if (decorate) rows.push_back("* $$");
  // A TAB margin takes a whole tab stop, so the stops inside the row stay where they are.
  for (std::string& row : rows) row = style.margin + (style.tabs ? Tabify(row) : row);
  return rows;
}

}  // namespace redraw_test
