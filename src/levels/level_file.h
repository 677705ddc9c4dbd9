// One parsed level collection file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "levels/level.h"

class CLevelFile {
 public:
  virtual ~CLevelFile() = default;

  bool mouse = true;
  std::string author;
  std::string title;
  // Slot k holds level number k; slot 0 is always empty. Empty list when no level.
  std::vector<std::unique_ptr<CLevel>> levels;
  bool binary = false;

  // Reads the file at path (tool form) into levels and metadata. Called once.
  void ParseLevelFile(const std::string& path);

  int LevelCount() const { return levels.empty() ? 0 : static_cast<int>(levels.size()) - 1; }
};
