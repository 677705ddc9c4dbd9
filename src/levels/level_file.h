// One parsed level collection file.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "levels/level.h"
#include "platform/file.h"

// Bounds on what one parse holds in memory, so that no input (a sparse file of many
// GiB, say) can exhaust it. Of a line only the first lineBytes bytes are kept; the rest
// is still tested for control bytes and for the row rule. A block holding a longer row,
// or whose rows take more than blockBytes (their bytes plus one string object each),
// gives no level, like a block whose grid would pass kMaxLevelCells: every level within
// that cell limit fits unless most of its drawing is cut away as margin. A line longer
// than metadataLine bytes is not taken as metadata (the values are never printed).
struct ParseLimits {
  size_t lineBytes = size_t{1} << 26;
  size_t blockBytes = size_t{1} << 30;
  size_t metadataLine = size_t{1} << 20;
};

// A block of level rows that gave no level for its size: more squares than a level may
// have, more bytes than a block may take, or a row longer than a line may be.
struct DroppedBlock {
  int32_t firstLine = 0;
  int32_t lastLine = 0;
  int64_t rows = 0;         // rows of the block
  int64_t longestRow = 0;   // bytes of its longest row (of a cut row, those kept)
  int32_t longLine = 0;     // the first row cut for its length, 0 when none was
};

class CLevelFile {
 public:
  virtual ~CLevelFile() = default;

  bool mouse = true;
  std::string author;
  std::string title;
  // Size and hash of the bytes the parse read, so a later reader can tell that the file
  // still holds them; invalid when the file could not be read to its end.
  ContentDigest digest;
  // Slot k holds level number k; slot 0 is always empty. Empty list when no level.
  std::vector<std::unique_ptr<CLevel>> levels;
  // The blocks that gave no level for their size, in file order.
  std::vector<DroppedBlock> dropped;
  bool binary = false;
  bool unreadable = false;  // the file could not be opened (it then gives no level)
  // Levels of an earlier file that the parse builds again before it allocates new ones
  // (taken from the back); what it leaves stays here.
  std::vector<std::unique_ptr<CLevel>> spareLevels;

  // Reads the file at path (tool form) into levels and metadata. Called once.
  void ParseLevelFile(const std::string& path, const ParseLimits& limits = ParseLimits());

  int LevelCount() const { return levels.empty() ? 0 : static_cast<int>(levels.size()) - 1; }
};
