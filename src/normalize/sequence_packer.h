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
    // Cut long runs as the rules do: floor by 10 (7 7), wall by 13 (6 7).
    while (length > signature_codes::kTableRun) {
      const int piece = symbol == 0 ? 10 : (symbol == 4 ? 13 : signature_codes::kTableRun);
      Put(signature_codes::kRunCodes[symbol][piece]);
      length -= piece;
    }
    Put(signature_codes::kRunCodes[symbol][length]);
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

// Packs sequences of masks (signature.h) into its buffer of PackBufferSize bytes for
// the longest, a run at a time. Keeps its own copy of the masks of the one started.
class SequencePacker {
 public:
  explicit SequencePacker(uint8_t* out) : out_(out), writer_(out) {}
  void Start(const MaskSequence& s) {
    words_ = s.words;
    squares_ = s.squares;
    for (int k = 0; k < words_; ++k) {
      walls_[k] = s.walls[k];
      boxes_[k] = s.boxes[k];
      targets_[k] = s.targets[k];
    }
    writer_ = BitWriter(out_);
    word_ = 0;
    change_ = ChangeOfWord(0);
    start_ = 0;
    finished_ = false;
    length_ = 0;
  }

  // Writes the next run; on the last one, completes the signature.
  void Step() {
    while (change_ == 0) {
      if (++word_ >= words_) {
        writer_.PutRun(SymbolAt(start_), squares_ - start_);
        length_ = writer_.Finish();
        finished_ = true;
        return;
      }
      change_ = ChangeOfWord(word_);
    }
    const int32_t end = 64 * word_ + std::countr_zero(change_);
    change_ &= change_ - 1;
    writer_.PutRun(SymbolAt(start_), end + 1 - start_);
    start_ = end + 1;
  }

  // The signature's bytes complete so far (all of them once finished).
  int32_t Done() const { return finished_ ? length_ : writer_.Done(); }
  bool Finished() const { return finished_; }
  const uint8_t* Bytes() const { return out_; }

  // Packs the rest; returns the signature's length.
  int32_t Finish() {
    while (!finished_) Step();
    return length_;
  }

 private:
  static constexpr int kMaxWords = 8;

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

  uint8_t* out_;
  uint64_t walls_[kMaxWords], boxes_[kMaxWords], targets_[kMaxWords];
  int32_t words_ = 0;
  int32_t squares_ = 0;
  BitWriter writer_;
  int word_ = 0;
  uint64_t change_ = 0;
  int32_t start_ = 0;
  bool finished_ = false;
  int32_t length_ = 0;
};

// The order of the signatures two packers give, -1, 0 or +1 by their first differing
// byte, for signatures of one length: each is packed only as far as that byte.
inline int ComparePacking(SequencePacker& a, SequencePacker& b) {
  int32_t compared = 0;
  for (;;) {
    while (!a.Finished() && a.Done() <= compared) a.Step();
    while (!b.Finished() && b.Done() <= compared) b.Step();
    const int32_t upTo = std::min(a.Done(), b.Done());
    for (; compared < upTo; ++compared) {
      if (a.Bytes()[compared] != b.Bytes()[compared]) {
        return a.Bytes()[compared] < b.Bytes()[compared] ? -1 : 1;
      }
    }
    // Past the end of one: the shorter is the smaller (not met for one length).
    if (a.Finished() && a.Done() <= compared) return b.Finished() && b.Done() <= compared ? 0 : -1;
    if (b.Finished() && b.Done() <= compared) return 1;
  }
}

// Packs a whole sequence; returns the length.
inline int32_t PackSequenceInto(const MaskSequence& sequence, uint8_t* out) {
  SequencePacker packer(out);
  packer.Start(sequence);
  return packer.Finish();
}
