// A small family of arrays of fixed-size elements: a keyed base with binary or linear
// search and ordered insertion, a growable contiguous array, and the level array of
// entry pointers ordered by CompareEntries.
#pragma once

#include <cstdint>

struct LevelEntry;

class CKeyedArray {
 public:
  // flags: bits 0-4 key kind, 5-7 duplicate policy, 0x800 no key copy, 0x1000 no
  // clear, 0x8000 unsorted.
  static constexpr uint32_t kKeyKindMask = 0x1F;
  static constexpr uint32_t kDupPolicyShift = 5;
  static constexpr uint32_t kNoKeyCopy = 0x800;
  static constexpr uint32_t kNoClear = 0x1000;
  static constexpr uint32_t kUnsorted = 0x8000;

  CKeyedArray(int32_t elementSize, uint32_t flags);
  virtual ~CKeyedArray() = default;
  CKeyedArray(const CKeyedArray&) = delete;
  CKeyedArray& operator=(const CKeyedArray&) = delete;

  virtual void* GetAt(uint32_t position) = 0;
  virtual void* InsertAt(uint32_t position, uint32_t n) = 0;
  virtual void RemoveAt(uint32_t position) = 0;
  virtual int Compare(const void* key, const void* element);  // 0: all equal
  virtual bool Reserve(uint32_t n) = 0;
  virtual void Shrink(uint32_t slack);
  virtual uint32_t DropLast(uint32_t n);

  // Slot of the matching element or null; *position receives the search result.
  // end <= start means the whole array; hint < 0 means no hint.
  void* Find(const void* key, uint32_t* position = nullptr, uint32_t start = 0,
             uint32_t end = 0, int64_t hint = -1);
  // New slot or null; *position receives the position used.
  void* Insert(const void* key, uint32_t* position = nullptr, bool refuseEqual = false);
  // kind 1..31 sets the key kind (kinds 1 and 2 force a 4-byte key); other kinds keep
  // it. An offset outside the element leaves the array without a key; a key reaching
  // past the element is cut at its end.
  void SetKey(int32_t offset, int32_t length, int32_t kind);
  void SetSorted(bool sorted);
  uint32_t GetCount() const { return count; }
  uint32_t KeyKind() const { return flags & kKeyKindMask; }
  uint32_t DupPolicy() const { return (flags >> kDupPolicyShift) & 7; }

  uint32_t flags;
  uint32_t capacity = 0;
  uint32_t count = 0;
  uint32_t maxCount = 0;
  int32_t elementSize;
  int32_t keyOffset = -1;
  int32_t keyLength = 0;

 private:
  // Whether the key field can serve a comparison of a kind other than 0.
  bool HasKeyField() const;
  // Sorted order of key and element by the key kind: negative, zero or positive.
  int OrderKey(const void* key, const void* element);
  // Equality of the linear search by the key kind.
  bool KeyEquals(const void* key, const void* element);
};

class CGrowArray : public CKeyedArray {
 public:
  CGrowArray(int32_t elementSize, uint32_t flags);
  ~CGrowArray() override;

  void* GetAt(uint32_t position) override;
  void* InsertAt(uint32_t position, uint32_t n) override;
  void RemoveAt(uint32_t position) override;
  bool Reserve(uint32_t n) override;
  void Shrink(uint32_t slack) override;
  // Appends up to n elements of other from start: 0 appended (possibly nothing), 1 start
  // not below other's count, -1 element sizes differ or the storage cannot grow.
  virtual int Append(CGrowArray& other, uint32_t start, uint32_t n);

  uint8_t* data = nullptr;  // capacity * elementSize bytes (malloc/realloc/free)
  // Growth step: count * growNum / growDen, at most growMax (0 = no cap), at least
  // growMin and at least the number of slots asked for.
  uint16_t growMin = 10;
  uint16_t growNum = 1;
  uint16_t growDen = 10;
  uint16_t growMax = 100;

 private:
  // Resizes the block to hold n elements; false (and nothing changed) on failure.
  bool ResizeBlock(uint64_t n);
};

class CSortedLevelArray : public CGrowArray {
 public:
  explicit CSortedLevelArray(bool ownsEntries);
  ~CSortedLevelArray() override;  // destroys the entries when it owns them

  int Compare(const void* key, const void* element) override;

  // The entry pointer stored at a position (null beyond count).
  LevelEntry* EntryAt(uint32_t position) {
    void* slot = GetAt(position);
    return slot ? *static_cast<LevelEntry**>(slot) : nullptr;
  }

  bool ownsEntries;
};
