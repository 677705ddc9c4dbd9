// Decoration cleaning: everything the man can never use becomes wall before a level is
// compared. All routines work on a framed grid (see level.h) in the calling thread's work
// state (work_state.h): gridWidth, cellCount, the work grid and the position list must be
// set up for it (SetUpWorkState) before any of them runs.
#pragma once

#include <cstdint>

// The repeated steps keep worklists and carry their counters from one step to the next,
// so no input costs much more than linear time. The tests' reference
// (tests/support/plain_normalize.*) makes full passes over the grid exactly as the rules
// read; both give the same grid, man, counts and reports.

// Every interior square without wall kind that the man cannot reach (walking through
// boxes) becomes a cleaned wall. A negative man position stands for its negation.
void ReachFlood(uint8_t* grid, int32_t man);

// Moves the man one square in direction (-1, +1, -width, +width), pushing a box when
// the square beyond it is free. Returns whether he moved.
bool TryStep(uint8_t* grid, int32_t& man, int32_t direction);

// Fills dead ends (a square with three interior wall neighbours and no target) with
// cleaned wall, repeating until none is left. A man in a dead end first takes his one
// move, if he can. Returns the number of squares filled.
int32_t FillDeadEnds(uint8_t* grid, int32_t width, int32_t height, int32_t& man);

// Turns boxes that can never be pushed into cleaned walls and fills the dead ends that
// follow. With option 'd' or 'D' a change is reported with a "Cleaned level" dump of
// the grid (for the work state's currentLevel). Returns whether a box became a wall.
bool CleanBoxes(uint8_t* grid, int32_t width, int32_t height, int32_t& man, char option);

// The -i reduction: removes every wall square one square thick along its row or its
// column, and every wall square not joined to the first or last interior column.
void RemoveInternalWalls(uint8_t* grid, int32_t width, int32_t height);

// The -E reduction: every interior box becomes a cleaned wall.
void RemoveBoxes(uint8_t* grid, int32_t width, int32_t height);

// The -T reduction: every interior square becomes a plain target when it has the
// target bit, a cleaned wall otherwise.
void KeepTargetsOnly(uint8_t* grid, int32_t width, int32_t height);

// Cleaning by check mode (0, 'E', 'T' or 'i'), up to but not including the -i
// reduction, which the caller runs after inspecting the cleaned grid. man is the
// running man position; dead-end filling may move him.
void CleanByCheckMode(uint8_t* grid, int32_t width, int32_t height, int32_t& man, char checkMode,
                      char cleanedDump);
