// The length a signature will have, summed from the runs of a grid without packing it:
// the choice of orientation packs only the candidates of the shortest length.
#include <array>
#include <cstdint>

#include "normalize/signature.h"
#include "normalize/signature_codes.h"

using signature_codes::kRunCodes;
using signature_codes::kTableRun;

namespace {

constexpr std::array<std::array<uint8_t, kTableRun + 1>, 8> MakeRunBitsTable() {
  std::array<std::array<uint8_t, kTableRun + 1>, 8> table{};
  for (size_t symbol = 0; symbol < 8; ++symbol) {
    for (size_t length = 0; length <= kTableRun; ++length) {
      table[symbol][length] = static_cast<uint8_t>(kRunCodes[symbol][length].length);
    }
  }
  return table;
}

constexpr auto kRunBits = MakeRunBitsTable();

// Bits of the codes of a run, cut as BitWriter::PutRun cuts it.
inline int64_t RunBits(uint32_t symbol, int64_t length) {
  if (length <= kTableRun) return kRunBits[symbol][static_cast<size_t>(length)];
  const int piece = symbol == 0 ? 10 : (symbol == 4 ? 13 : kTableRun);
  const int64_t pieces = (length - kTableRun + piece - 1) / piece;
  return pieces * kRunBits[symbol][static_cast<size_t>(piece)] +
         kRunBits[symbol][static_cast<size_t>(length - pieces * piece)];
}

// Bits of a run of every symbol and length up to kShortLine, for lines that short.
constexpr int kShortLine = 256;

constexpr std::array<std::array<uint16_t, kShortLine + 1>, 8> MakeLineRunBitsTable() {
  std::array<std::array<uint16_t, kShortLine + 1>, 8> table{};
  for (uint32_t symbol = 0; symbol < 8; ++symbol) {
    for (int length = 1; length <= kShortLine; ++length) {
      int rest = length;
      int bits = 0;
      while (rest > kTableRun) {
        const int piece = symbol == 0 ? 10 : (symbol == 4 ? 13 : kTableRun);
        bits += static_cast<int>(kRunCodes[symbol][piece].length);
        rest -= piece;
      }
      table[symbol][static_cast<size_t>(length)] =
          static_cast<uint16_t>(bits + static_cast<int>(kRunCodes[symbol][rest].length));
    }
  }
  return table;
}

constexpr auto kLineRunBits = MakeLineRunBitsTable();

// A run of one symbol; length 0 for none.
struct Run {
  uint32_t symbol = 0;
  int64_t length = 0;
};

// The sequence of runs being summed up: the open run waits for the runs that follow.
struct RunSum {
  Run open;
  int64_t bits = 0;

  void Close() {
    if (open.length > 0) bits += RunBits(open.symbol, open.length);
  }
  // Appends a run that may go on from the open one and stays open itself.
  void Append(Run run) {
    if (open.length > 0 && open.symbol == run.symbol) {
      open.length += run.length;
      return;
    }
    Close();
    open = run;
  }
  // Appends a line of runs: first, inner bits, last (first and last distinct runs).
  void AppendLine(Run first, int64_t innerBits, Run last) {
    Append(first);
    Close();
    bits += innerBits;
    open = last;
  }
  int32_t Bytes() {
    Close();
    open = Run();
    return static_cast<int32_t>((bits + 7) / 8);
  }
};

}  // namespace

void PackedLengths(const uint8_t* first, int32_t lines, int32_t lineLength, int64_t cellStep,
                   int64_t lineStep, int32_t* forward, int32_t* backward) {
  // Reading the lines in reverse order gives the runs of reading them in order with
  // each line reversed, and the runs of a sequence read backwards are its runs: so both
  // lengths come from one walk, each line taken once as it is and once reversed.
  RunSum ahead;   // lines in order
  RunSum behind;  // lines in order, each reversed
  if (lineLength <= 0) lines = 0;
  for (int32_t k = 0; k < lines; ++k) {
    const uint8_t* p = first + k * lineStep;
    Run leftmost{*p, 1};
    Run current = leftmost;
    bool single = true;
    int64_t inner = 0;  // bits of the runs between the leftmost and the current one
    if (lineLength <= kShortLine) {
      // Runs are short and their ends unpredictable, so this walk does not branch on
      // them: a run's bits are added under a mask that is all ones where it ends.
      uint32_t symbol = *p;
      uint32_t length = 1;
      uint32_t firstLength = 0;  // the leftmost run's length once it has ended
      uint32_t bits = 0;         // bits of every run that ended
      for (int32_t j = 1; j < lineLength; ++j) {
        p += cellStep;
        const uint32_t next = *p;
        const uint32_t mask = 0u - static_cast<uint32_t>(next != symbol);
        bits += kLineRunBits[symbol][length] & mask;
        firstLength |= length & mask & (0u - static_cast<uint32_t>(firstLength == 0));
        length = 1 + (length & ~mask);
        symbol = next;
      }
      current = Run{symbol, length};
      if (firstLength != 0) {
        single = false;
        leftmost.length = firstLength;
        inner = bits - kLineRunBits[leftmost.symbol][firstLength];
      }
    } else {
      for (int32_t j = 1; j < lineLength; ++j) {
        p += cellStep;
        const uint32_t symbol = *p;
        if (symbol == current.symbol) {
          ++current.length;
          continue;
        }
        if (single) {
          leftmost = current;
          single = false;
        } else {
          inner += RunBits(current.symbol, current.length);
        }
        current = Run{symbol, 1};
      }
    }
    if (single) {
      ahead.Append(current);
      behind.Append(current);
    } else {
      ahead.AppendLine(leftmost, inner, current);
      behind.AppendLine(current, inner, leftmost);
    }
  }
  *forward = ahead.Bytes();
  *backward = behind.Bytes();
}
