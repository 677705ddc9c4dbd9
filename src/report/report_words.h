// The report's words, in one place: what each output says about a skipped path and a
// level problem, the mark the group listing prints, and the page's words for a mark.
#pragma once

#include <cstdint>
#include <string>

// The mark of a match in words ("the same level", "the same without boxes", ...), from
// the mode of the run and whether a side is a man-removed copy.
std::string MarkWords(const std::string& mark, int32_t stripMode, char checkMode, bool copy,
                      bool storedCopy);
