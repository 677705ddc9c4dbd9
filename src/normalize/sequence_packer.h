// Packing a signature one run at a time: the bit writer of every packer, and a packer
// of a sequence of masks that can be stopped and taken up again, so that two
// orientations are compared only as far as their first differing byte and the one that
// wins goes on from where it stood.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "normalize/signature.h"
#include "normalize/signature_codes.h"

// Writes codes into the bit stream, from the top bit of the first byte on. Every code
// stores the next eight bytes whole and moves on by the bytes completed, so nothing
// branches on the data; the buffer needs 8 bytes beyond the signature for that.
class BitWriter {
 public:
  explicit BitWriter(uint8_t* out) : out_(out), start_(out) {}

  void Put(signature_codes::RunCode code) {
    // At most 7 bits wait here and a code has at most 3 * kTableRun = 48.
    bits_ |= code.bits << (64 - pending_ - code.length);
    pending_ += code.length;
    uint64_t bytes = bits_;
    if constexpr (std::endian::native == std::endian::little) bytes = __builtin_bswap64(bytes);
    std::memcpy(out_, &bytes, sizeof bytes);
    const uint32_t done = pending_ >> 3;
    out_ += done;
    bits_ <<= done * 8;
    pending_ &= 7;
  }

  void PutRun(uint32_t symbol, int64_t length) {
    signature_codes::PutRunCodes(symbol, length,
                                 [this](signature_codes::RunCode code) { Put(code); });
  }

  // Bytes completed so far.
  int32_t Done() const { return static_cast<int32_t>(out_ - start_); }

  // Completes a partly filled last byte with zero bits; returns the length in bytes.
  int32_t Finish() {
    if (pending_ > 0) {
      *out_++ = static_cast<uint8_t>(bits_ >> 56);
      pending_ = 0;
    }
    return static_cast<int32_t>(out_ - start_);
  }

 private:
  uint8_t* out_;
  uint8_t* start_;
  uint64_t bits_ = 0;  // the pending_ bits still to be written, at the top
  uint32_t pending_ = 0;
};

// Packs sequences of masks (signature.h) a run at a time into 64-bit words of its own,
// most significant bit first: words compare as the bytes they stand for, and writing
// them cannot touch the packer's other state, which the compiler then keeps in
// registers (a byte buffer may alias anything). Keeps a copy of the masks of the
// sequence started.
class SequencePacker {
 public:
  void Start(const MaskSequence& s) {
    words_ = s.words;
    squares_ = s.squares;
    for (int k = 0; k < words_; ++k) {
      walls_[k] = s.walls[k];
      boxes_[k] = s.boxes[k];
      targets_[k] = s.targets[k];
    }
    word_ = 0;
    change_ = ChangeOfWord(0);
    start_ = 0;
    finished_ = false;
    done_ = 0;
    pending_ = 0;
    filled_ = 0;
  }

  // Writes the next run; on the last one, completes the signature: its last word, zero
  // bits after the end, counts as done.
  void Step() {
    while (change_ == 0) {
      if (++word_ >= words_) {
        PutRun(SymbolAt(start_), squares_ - start_);
        bits_ = 64 * int64_t{done_} + filled_;
        if (filled_ > 0) out_[done_++] = pending_;
        finished_ = true;
        return;
      }
      change_ = ChangeOfWord(word_);
    }
    const int32_t end = 64 * word_ + std::countr_zero(change_);
    change_ &= change_ - 1;
    PutRun(SymbolAt(start_), end + 1 - start_);
    start_ = end + 1;
  }

  bool Finished() const { return finished_; }
  // The words complete so far, and word i of them.
  int32_t WordsDone() const { return done_; }
  uint64_t Word(int32_t i) const { return out_[i]; }
  // Word i, from its top as far as it is written (*known bits; the rest zero): a
  // complete word, or the one being filled.
  uint64_t Partial(int32_t i, uint32_t* known) const {
    if (i < done_) {
      *known = 64;
      return out_[i];
    }
    *known = filled_;
    return pending_;
  }

  // Packs the rest into out (PackBufferSize bytes); returns the signature's length.
  int32_t Finish(uint8_t* out) {
    while (!finished_) Step();
    for (int32_t i = 0; i < done_; ++i) {
      uint64_t bytes = out_[i];
      if constexpr (std::endian::native == std::endian::little) bytes = __builtin_bswap64(bytes);
      std::memcpy(out + 8 * i, &bytes, sizeof bytes);
    }
    return static_cast<int32_t>((bits_ + 7) / 8);
  }

 private:
  static constexpr int kMaxWords = 8;
  // Words of the longest signature: 3 bits a square at most, for 512 squares.
  static constexpr int kOutWords = (3 * 64 * kMaxWords + 63) / 64;

  uint32_t SymbolAt(int32_t i) const {
    const int k = i >> 6, j = i & 63;
    return static_cast<uint32_t>(((walls_[k] >> j) & 1) * 4 | ((boxes_[k] >> j) & 1) |
                                 ((targets_[k] >> j) & 1) * 2);
  }
  // Bit j: square 64k + j differs from the next one (the last square has none).
  uint64_t ChangeOfWord(int k) const {
    auto differ = [&](const uint64_t* m) {
      const uint64_t next = k + 1 < words_ ? m[k + 1] << 63 : 0;
      return m[k] ^ ((m[k] >> 1) | next);
    };
    uint64_t change = differ(walls_) | differ(boxes_) | differ(targets_);
    const int32_t inner = squares_ - 1 - 64 * k;
    if (inner < 64) change &= inner <= 0 ? 0 : (uint64_t{1} << inner) - 1;
    return change;
  }

  void PutRun(uint32_t symbol, int64_t length) {
    signature_codes::PutRunCodes(symbol, length,
                                 [this](signature_codes::RunCode code) { Put(code); });
  }
  void Put(signature_codes::RunCode code) {
    const uint32_t total = filled_ + code.length;  // a code has at most 48 bits
    if (total < 64) {
      pending_ |= code.bits << (64 - total);
      filled_ = total;
      return;
    }
    const uint32_t rest = total - 64;  // the code's bits past this word
    out_[done_++] = pending_ | (code.bits >> rest);
    pending_ = rest == 0 ? 0 : code.bits << (64 - rest);
    filled_ = rest;
  }

  uint64_t walls_[kMaxWords], boxes_[kMaxWords], targets_[kMaxWords];
  int32_t words_ = 0;
  int32_t squares_ = 0;
  int word_ = 0;
  uint64_t change_ = 0;
  int32_t start_ = 0;
  bool finished_ = false;
  uint64_t out_[kOutWords + 1];
  int32_t done_ = 0;      // words of out_ complete
  uint64_t pending_ = 0;  // the next word's first filled_ bits, at the top
  uint32_t filled_ = 0;
  int64_t bits_ = 0;  // the signature's length in bits, once finished
};

// The order of the signatures two packers give, -1, 0 or +1, for signatures of one
// length: each is packed only as far as their first differing bit, a run at a time.
inline int ComparePacking(SequencePacker& a, SequencePacker& b) {
  int32_t i = 0;  // the first word not known to be equal
  for (;;) {
    for (; i < a.WordsDone() && i < b.WordsDone(); ++i) {
      if (a.Word(i) != b.Word(i)) return a.Word(i) < b.Word(i) ? -1 : 1;
    }
    // Past the end of one: the shorter is the smaller (not met for one length).
    if (a.Finished() && a.WordsDone() <= i) return b.Finished() && b.WordsDone() <= i ? 0 : -1;
    if (b.Finished() && b.WordsDone() <= i) return 1;
    // Word i as far as each has it: the bits both have decide if they differ.
    uint32_t knownA = 0, knownB = 0;
    const uint64_t wordA = a.Partial(i, &knownA), wordB = b.Partial(i, &knownB);
    const uint32_t known = std::min(knownA, knownB);
    const uint64_t mask = known == 0 ? 0 : ~uint64_t{0} << (64 - known);
    if (((wordA ^ wordB) & mask) != 0) return (wordA & mask) < (wordB & mask) ? -1 : 1;
    if (knownA <= knownB) {
      a.Step();
    } else {
      b.Step();
    }
  }
}

// Packs a whole sequence; returns the length.
inline int32_t PackSequenceInto(const MaskSequence& sequence, uint8_t* out) {
  SequencePacker packer;
  packer.Start(sequence);
  return packer.Finish(out);
}
