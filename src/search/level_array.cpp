#include "search/level_array.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "search/level_entry.h"

namespace {

template <typename T>
int Sign(T a, T b) {
  return (a > b) - (a < b);
}

template <typename T>
T Load(const void* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

}  // namespace

// ---- CKeyedArray ------------------------------------------------------------------

CKeyedArray::CKeyedArray(int32_t elementSize, uint32_t flags)
    : flags(flags), elementSize(elementSize) {}

int CKeyedArray::Compare(const void*, const void*) { return 0; }

void CKeyedArray::Shrink(uint32_t) {}

uint32_t CKeyedArray::DropLast(uint32_t n) {
  count -= n < count ? n : count;
  return count;
}

bool CKeyedArray::HasKeyField() const {
  uint32_t kind = KeyKind();
  int32_t needed = (kind == 1 || kind == 2) ? 4 : 1;
  return keyOffset >= 0 && keyLength >= needed &&
         static_cast<int64_t>(keyOffset) + keyLength <= elementSize;
}

int CKeyedArray::OrderKey(const void* key, const void* element) {
  const uint8_t* field = static_cast<const uint8_t*>(element) + keyOffset;
  switch (KeyKind()) {
    case 0:
      return Compare(key, element);
    case 1:
      return Sign(Load<int32_t>(key), Load<int32_t>(field));
    case 2:
      return Sign(Load<uint32_t>(key), Load<uint32_t>(field));
    case 6:
      return Sign(*static_cast<const uint8_t*>(key), *field);
    default: {
      // The remaining kinds order the key bytes lexicographically as unsigned bytes.
      int c = std::memcmp(key, field, static_cast<size_t>(keyLength));
      return (c > 0) - (c < 0);
    }
  }
}

bool CKeyedArray::KeyEquals(const void* key, const void* element) {
  const uint8_t* field = static_cast<const uint8_t*>(element) + keyOffset;
  switch (KeyKind()) {
    case 0:
      return Compare(key, element) == 0;
    case 1:
    case 2:
      return std::memcmp(key, field, 4) == 0;
    default:
      return std::memcmp(key, field, static_cast<size_t>(keyLength)) == 0;
  }
}

void* CKeyedArray::Find(const void* key, uint32_t* position, uint32_t start, uint32_t end,
                        int64_t hint) {
  // A window reaching past the elements is cut at count, so every probe has a slot.
  if (end <= start || end > count) end = count;
  if (position) *position = end;
  if (!key || start >= count) return nullptr;
  const uint32_t kind = KeyKind();

  if (flags & kUnsorted) {
    if (keyOffset < 0 || keyLength <= 0) return nullptr;
    if (kind != 0 && !HasKeyField()) return nullptr;
    for (uint32_t i = start; i < end; ++i) {
      void* element = GetAt(i);
      if (element && KeyEquals(key, element)) {
        if (position) *position = i;
        return element;
      }
    }
    return nullptr;
  }

  // Kinds other than 0 read the element's key field, which must exist.
  if (kind != 0 && !HasKeyField()) return nullptr;
  int64_t lo = start;
  int64_t hi = static_cast<int64_t>(end) - 1;
  int64_t probe = (hint >= static_cast<int64_t>(start) && hint < static_cast<int64_t>(end))
                      ? hint
                      : (lo + hi) / 2;
  void* result = nullptr;
  while (lo <= hi) {
    void* element = GetAt(static_cast<uint32_t>(probe));
    if (!element) break;
    int order = OrderKey(key, element);
    if (order > 0) {
      lo = probe + 1;
    } else if (order < 0) {
      hi = probe - 1;
    } else {
      // Keep looking to the left for the leftmost equal element, except for the odd
      // kinds, which settle for the first equal element they meet.
      result = element;
      hi = probe - 1;
      if (kind & 1) lo = probe;
    }
    probe = (lo + hi) / 2;
  }
  if (position) *position = static_cast<uint32_t>(lo);
  return result;
}

void* CKeyedArray::Insert(const void* key, uint32_t* position, bool refuseEqual) {
  uint32_t pos = count;
  bool insert = true;
  if (key && !(flags & kUnsorted)) {
    if (Find(key, &pos)) {
      uint32_t policy = DupPolicy();
      insert = !refuseEqual && policy >= 2 && policy <= 4;
    }
  }
  void* slot = insert ? InsertAt(pos, 1) : nullptr;
  if (position) *position = pos;
  if (key && slot && !(flags & kNoKeyCopy)) {
    if (keyOffset < 0) {
      flags |= kNoKeyCopy;  // no key to copy, now or later
    } else if (keyLength > 0 && static_cast<int64_t>(keyOffset) + keyLength <= elementSize) {
      std::memcpy(static_cast<uint8_t*>(slot) + keyOffset, key, static_cast<size_t>(keyLength));
    }
  }
  return slot;
}

void CKeyedArray::SetKey(int32_t offset, int32_t length, int32_t kind) {
  if (kind >= 1 && kind <= 31) {
    flags = (flags & ~kKeyKindMask) | static_cast<uint32_t>(kind);
    if (kind == 1 || kind == 2) length = 4;
  }
  if (offset < 0 || offset >= elementSize) {
    keyOffset = -1;
    keyLength = 0;
    return;
  }
  if (length < 0) length = 0;
  if (static_cast<int64_t>(offset) + length > elementSize) length = elementSize - offset;
  keyOffset = offset;
  keyLength = length;
}

void CKeyedArray::SetSorted(bool sorted) {
  if (sorted) {
    flags &= ~kUnsorted;
  } else {
    flags |= kUnsorted;
  }
}

// ---- CGrowArray -------------------------------------------------------------------

CGrowArray::CGrowArray(int32_t elementSize, uint32_t flags) : CKeyedArray(elementSize, flags) {}

CGrowArray::~CGrowArray() { std::free(data); }

bool CGrowArray::ResizeBlock(uint64_t n) {
  if (elementSize <= 0 || n > UINT32_MAX) return false;
  uint64_t bytes = n * static_cast<uint64_t>(elementSize);
  if (bytes > SIZE_MAX) return false;
  if (bytes == 0) {
    std::free(data);
    data = nullptr;
    capacity = 0;
    return true;
  }
  void* block = std::realloc(data, static_cast<size_t>(bytes));
  if (!block) return false;
  data = static_cast<uint8_t*>(block);
  capacity = static_cast<uint32_t>(n);
  return true;
}

void* CGrowArray::GetAt(uint32_t position) {
  if (position >= count || !data) return nullptr;
  return data + static_cast<size_t>(position) * static_cast<size_t>(elementSize);
}

void* CGrowArray::InsertAt(uint32_t position, uint32_t n) {
  if (position > count) position = count;
  if (n == 0) return nullptr;
  if (maxCount != 0 && static_cast<uint64_t>(position) + n - 1 >= maxCount) return nullptr;
  // Grows also when the new elements would just fill the block.
  if (static_cast<uint64_t>(count) + n >= capacity) {
    uint64_t step = 0;
    if (growDen != 0 && growNum != 0) {
      step = static_cast<uint64_t>(count) * growNum / growDen;
      if (growMax != 0 && step > growMax) step = growMax;
    }
    if (step < growMin) step = growMin;
    if (step == 0) return nullptr;
    if (step < n) step = n;
    if (!ResizeBlock(static_cast<uint64_t>(count) + step)) return nullptr;
  }
  const size_t size = static_cast<size_t>(elementSize);
  uint8_t* slot = data + static_cast<size_t>(position) * size;
  std::memmove(slot + static_cast<size_t>(n) * size, slot,
               static_cast<size_t>(count - position) * size);
  count += n;
  if (!(flags & kNoClear)) std::memset(slot, 0, size);
  return slot;
}

void CGrowArray::RemoveAt(uint32_t position) {
  if (position >= count || !data) return;
  const size_t size = static_cast<size_t>(elementSize);
  uint8_t* slot = data + static_cast<size_t>(position) * size;
  std::memmove(slot, slot + size, static_cast<size_t>(count - position - 1) * size);
  --count;
}

bool CGrowArray::Reserve(uint32_t n) {
  if (maxCount != 0 && n >= maxCount) return false;
  if (n <= capacity) return true;
  return ResizeBlock(n);
}

void CGrowArray::Shrink(uint32_t slack) {
  if (slack == 0) slack = 1;
  if (capacity - count >= slack) ResizeBlock(count);  // a failed resize keeps the block
}

int CGrowArray::Append(CGrowArray& other, uint32_t start, uint32_t n) {
  if (other.elementSize != elementSize) return -1;
  if (start >= other.count) return 1;
  uint32_t k = other.count - start;
  if (n < k) k = n;
  if (k == 0) return 0;
  if (static_cast<uint64_t>(count) + k > UINT32_MAX || !Reserve(count + k)) return -1;
  // Addresses are taken after Reserve: other may be this array.
  const size_t size = static_cast<size_t>(elementSize);
  std::memcpy(data + static_cast<size_t>(count) * size,
              other.data + static_cast<size_t>(start) * size, static_cast<size_t>(k) * size);
  count += k;
  return 0;
}

// ---- CSortedLevelArray ------------------------------------------------------------

CSortedLevelArray::CSortedLevelArray(bool ownsEntries)
    : CGrowArray(static_cast<int32_t>(sizeof(LevelEntry*)), 0x80), ownsEntries(ownsEntries) {}

CSortedLevelArray::~CSortedLevelArray() {
  if (!ownsEntries) return;
  for (uint32_t i = count; i-- > 0;) delete Load<LevelEntry*>(GetAt(i));
}

int CSortedLevelArray::Compare(const void* key, const void* element) {
  const LevelEntry* a = Load<const LevelEntry*>(key);
  const LevelEntry* b = Load<const LevelEntry*>(element);
  // An empty slot (left by an Insert without key) sorts before every entry.
  if (!a || !b) return (a != nullptr) - (b != nullptr);
  return CompareEntries(*a, *b);
}
