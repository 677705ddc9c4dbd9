/*
 * Copies level entries into a pool where their addresses stay fixed, and finds equal ones through
 * either a sorted pointer array or a hash table. Both stores fill the pool first and then link the
 * pool's copy, never the caller's entry. First sets a cursor that Next moves to older equal
 * entries, so a walk begins with First. The hash table refers to entries by index plus one, which
 * leaves zero for none.
 */
#include "search/entry_index.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "search/key_mix.h"

std::unique_ptr<EntryIndex> MakeEntryIndex(EntryIndexForm form) {
  if (form == EntryIndexForm::kSorted) return std::make_unique<SortedEntryIndex>();
  return std::make_unique<HashedEntryIndex>();
}

namespace {

constexpr size_t kFirstByteBlock = size_t{4} << 10;
// Below this many bytes carved, each entry block is a block of its own.
constexpr size_t kSmallPool = kHugeBlock / 2;

}  // namespace

void* EntryPool::Carve(size_t bytes) {
  carved_ += bytes;
  // The running total already includes this request. Requests over a quarter of a huge block stay
  // separate, so opening a new huge chunk abandons less than a quarter of the old one.
  if (carved_ <= kSmallPool || bytes > kHugeBlock / 4) {
    chunks_.push_back(AllocateBlock(bytes, false));
    return chunks_.back().get();
  }
  if (bytes > chunkRoom_) {
    chunks_.push_back(AllocateBlock(kHugeBlock, false));
    chunkNext_ = static_cast<uint8_t*>(chunks_.back().get());
    chunkRoom_ = kHugeBlock;
  }
  void* room = chunkNext_;
  chunkNext_ += bytes;
  chunkRoom_ -= bytes;
  return room;
}

LevelEntry* EntryPool::Add(const LevelEntry& entry) {
  // The hashed store keeps 1 + an index in an entry's olderEqual.
  if (count_ >= LevelEntry::kMaxStored) throw std::length_error("too many levels for one store");
  // A new block is due at counts 0, 1024, 2048 and so on. Index 1024 then lies in block 1 at place
  // 0, and earlier blocks stay where they are.
  if ((count_ & kBlockMask) == 0) {
    blocks_.push_back(static_cast<LevelEntry*>(Carve(sizeof(LevelEntry) << kBlockShift)));
  }
  LevelEntry* stored = new (&At(count_)) LevelEntry(entry);
  // The copied pointer still refers to the caller's bytes until this replaces it. A negative
  // length becomes 0, as the cast would turn it into a huge size.
  stored->key.signature = KeepBytes(
      entry.key.signature, static_cast<size_t>(entry.key.length > 0 ? entry.key.length : 0));
  stored->fileName = entry.fileName ? KeepName(*entry.fileName) : nullptr;
  ++count_;
  return stored;
}

const uint8_t* EntryPool::KeepBytes(const uint8_t* bytes, size_t n) {
  if (n == 0 || bytes == nullptr) return nullptr;
  if (n > byteRoom_) {
    if (n > kHugeBlock / 4) {
      // A large signature gets a block of its own; the open block stays open.
      void* own = Carve(n);
      std::memcpy(own, bytes, n);
      return static_cast<const uint8_t*>(own);
    }
    nextByteBlock_ =
        nextByteBlock_ == 0 ? kFirstByteBlock : std::min(nextByteBlock_ * 2, kHugeBlock / 4);
    const size_t size = std::max(nextByteBlock_, n);
    byteNext_ = static_cast<uint8_t*>(Carve(size));
    byteRoom_ = size;
  }
  uint8_t* kept = byteNext_;
  std::memcpy(kept, bytes, n);
  byteNext_ += n;
  byteRoom_ -= n;
  return kept;
}

const std::string* EntryPool::KeepName(const std::string& name) {
  // The entries of one file come one after another, so the newest name is the one to share.
  if (names_.empty() || *names_.back() != name) {
    names_.push_back(std::make_unique<const std::string>(name));
  }
  return names_.back().get();
}

LevelEntry* SortedEntryIndex::Insert(const LevelEntry& entry) {
  LevelEntry* stored = pool_.Add(entry);
  array_.InsertSorted(stored);
  return stored;
}
LevelEntry* SortedEntryIndex::First(const LevelEntry& key, Cursor& cursor) {
  const int64_t position = array_.Find(key);
  if (position < 0) {
    cursor.position = -1;
    return nullptr;
  }
  cursor.position = position;
  return array_.EntryAt(static_cast<uint32_t>(position));
}

LevelEntry* SortedEntryIndex::Next(const LevelEntry& key, Cursor& cursor) {
  if (cursor.position < 0) return nullptr;
  LevelEntry* next = array_.EntryAt(static_cast<uint32_t>(cursor.position + 1));
  // Equal entries are neighbours, so the first different one ends the walk, and position -1 keeps
  // later calls at null.
  if (!next || CompareEntries(key, *next) != 0) {
    cursor.position = -1;
    return nullptr;
  }
  ++cursor.position;
  return next;
}

namespace {

// Hash of exactly what CompareEntries looks at.
uint64_t HashKey(const LevelEntry& e) {
  // The unsigned casts stop a negative field from spreading its sign over the higher bits. Length
  // 2, width 3 and height 4 give 0x200030004 before mixing.
  uint64_t h = MixKey((static_cast<uint64_t>(static_cast<uint32_t>(e.key.length)) << 32) ^
                      (static_cast<uint64_t>(static_cast<uint32_t>(e.key.width)) << 16) ^
                      static_cast<uint32_t>(e.key.height));
  const uint8_t* p = e.key.signature;
  int32_t n = p ? e.key.length : 0;
  while (n >= 8) {
    uint64_t chunk;
    std::memcpy(&chunk, p, 8);
    h = MixKey(h ^ chunk);
    p += 8;
    n -= 8;
  }
  if (n > 0) {
    uint64_t chunk = 0;
    std::memcpy(&chunk, p, static_cast<size_t>(n));
    h = MixKey(h ^ chunk ^ (static_cast<uint64_t>(n) << 56));
  }
  return h;
}

}  // namespace

size_t HashedEntryIndex::SlotOf(const LevelEntry& key, uint32_t tag) {
  const size_t mask = slotCount_ - 1;
  size_t slot = tag >> (32 - bits_);
  // An empty slot must exist or the probe for a new key would never end; Insert's load limit
  // provides it. A matching tag alone does not prove equality, so the keys are compared too.
  while (slots_[slot].head != 0 &&
         (slots_[slot].tag != tag || CompareEntries(key, pool_.At(slots_[slot].head - 1)) != 0)) {
    slot = (slot + 1) & mask;
  }
  return slot;
}

void HashedEntryIndex::Grow() {
  const Block old = std::move(table_);
  const Slot* oldSlots = slots_;
  const size_t oldCount = slotCount_;
  bits_ = oldCount == 0 ? 10 : bits_ + 1;
  slotCount_ = size_t{1} << bits_;
  table_ = AllocateBlock(slotCount_ * sizeof(Slot), true);  // zero: every slot empty
  slots_ = static_cast<Slot*>(table_.get());
  const size_t mask = slotCount_ - 1;
  for (size_t k = 0; k < oldCount; ++k) {
    const Slot& s = oldSlots[k];
    if (s.head == 0) continue;
    size_t slot = s.tag >> (32 - bits_);  // keys in the old table are distinct: no comparison
    while (slots_[slot].head != 0) slot = (slot + 1) & mask;
    // Copying the slot moves its whole chain, because head is a pool index and the entries stay
    // put.
    slots_[slot] = s;
  }
}

LevelEntry* HashedEntryIndex::Insert(const LevelEntry& entry) {
  // Growth comes before the slot is taken, as it replaces the table the reference points into.
  // With 1024 slots, 768 keys fit and the next insertion grows the table.
  if ((keys_ + 1) * 4 > slotCount_ * 3) Grow();  // load factor at most 3/4
  const uint32_t tag = static_cast<uint32_t>(HashKey(entry) >> 32);
  Slot& slot = slots_[SlotOf(entry, tag)];
  LevelEntry* stored = pool_.Add(entry);
  if (slot.head == 0) {
    ++keys_;
    slot.tag = tag;
  }
  // If entry 0 is followed by an equal entry 5, olderEqual becomes 1 and head 6.
  stored->olderEqual = slot.head;
  slot.head = pool_.Count();  // 1 + the index of the new entry
  return stored;
}

void HashedEntryIndex::Prefetch(const LevelEntry& key) const {
  // The table is far larger than the caches: its slot is the lookup's one sure miss.
  if (slotCount_ == 0) return;
  const uint32_t tag = static_cast<uint32_t>(HashKey(key) >> 32);
  __builtin_prefetch(&slots_[tag >> (32 - bits_)]);
}

LevelEntry* HashedEntryIndex::First(const LevelEntry& key, Cursor& cursor) {
  cursor.current = nullptr;
  // Without a table bits_ is 0, and SlotOf would shift a 32-bit tag by 32, which is undefined.
  if (slotCount_ == 0) return nullptr;
  const uint32_t head = slots_[SlotOf(key, static_cast<uint32_t>(HashKey(key) >> 32))].head;
  if (head != 0) cursor.current = &pool_.At(head - 1);
  return cursor.current;
}

LevelEntry* HashedEntryIndex::Next(const LevelEntry& /*key*/, Cursor& cursor) {
  if (cursor.current) {
    const uint32_t older = cursor.current->olderEqual;
    cursor.current = older != 0 ? &pool_.At(older - 1) : nullptr;
  }
  return cursor.current;
}
