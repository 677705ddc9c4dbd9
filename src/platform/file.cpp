/*
 * Buffers file input and output over the handles that the current platform opens. An InputFile
 * reads through a window, which is either the whole file as its source holds it or a 64 KiB buffer
 * that Fill reloads at the current position; a tracked digest grows as that window moves forward.
 * An OutputFile gathers bytes, hands them on in blocks and remembers a failure until the next
 * successful Create. Open outputs stand in one list under a mutex, which FilesBeingWritten and
 * FlushOpenOutputFiles walk.
 */
#include "platform/file.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/platform.h"
#include "platform/thread_scratch.h"

namespace {

constexpr int64_t kReadBufferSize = 64 * 1024;
constexpr size_t kWriteBufferSize = 64 * 1024;

// The read buffer of the last input file closed on this thread, handed to the next one,
// so reading file after file does not allocate, clear and fault in a new buffer each time.
std::vector<char>& SpareReadBuffer() {
  struct SpareBuffer {
    std::vector<char> bytes;
  };
  return ThreadScratch<SpareBuffer>().bytes;
}

// The open output files; guarded by the mutex, since any thread may ask which files
// are being written.
std::mutex openOutputsMutex;

// A function's static is built at the first call, so the list exists whenever an output is first
// opened. Callers hold openOutputsMutex.
std::vector<OutputFile*>& OpenOutputs() {
  static std::vector<OutputFile*> outputs;
  return outputs;
}

}  // namespace

std::string HostPath(const std::string& path) {
#ifdef _WIN32
  return path;
#else
  std::string host = path;
  std::replace(host.begin(), host.end(), '\\', '/');
  return host;
#endif
}

std::string WithoutTrailingSeparators(const std::string& path) {
  std::string trimmed = path;
  // At least one character stays, so a root is not trimmed to an empty path: "//" gives "/", while
  // "a//" gives "a".
  size_t keep = 1;
#ifdef _WIN32
  if (trimmed.size() >= 2 && trimmed[1] == ':') keep = 3;  // "C:\" is the drive's root
  while (trimmed.size() > keep && (trimmed.back() == '\\' || trimmed.back() == '/')) {
    trimmed.pop_back();
  }
#else
  while (trimmed.size() > keep && trimmed.back() == '/') trimmed.pop_back();
#endif
  return trimmed;
}

struct InputFile::DigestState {
  XXH3_state_t* state = nullptr;
};

void InputFile::DigestStateDeleter::operator()(DigestState* digest) const {
  if (digest->state) XXH3_freeState(digest->state);
  delete digest;
}

InputFile::~InputFile() {
  Close();
  // An occupied spare is left alone, and this buffer is then freed with the object.
  if (SpareReadBuffer().empty()) SpareReadBuffer().swap(buffer_);
}

// Call after Open, which drops the digest. Bytes already in the window are hashed at once, so
// tracking may start late as long as the window still begins at 0. Without a hash state, Digest
// returns its default value.
void InputFile::TrackDigest() {
  digest_.reset(new DigestState);
  digest_->state = XXH3_createState();
  if (!digest_->state || XXH3_64bits_reset(digest_->state) == XXH_ERROR) {
    digest_.reset();
    return;
  }
  digestEnd_ = 0;
  if (source_ && bufferSize_ > 0) HashWindow();
}

// Extends the hash by the part of the window past what it covers; a window that starts
// beyond that leaves a gap, so the digest can no longer reach the end.
void InputFile::HashWindow() {
  const int64_t windowEnd = bufferStart_ + bufferSize_;
  if (bufferStart_ > digestEnd_ || windowEnd <= digestEnd_) return;
  // Windows may overlap after a Seek back: with 65536 bytes hashed and a window from 60000 to
  // 125536, the offset is 5536 and the last 60000 bytes are added.
  const int64_t offset = digestEnd_ - bufferStart_;
  XXH3_64bits_update(digest_->state, window_ + offset,
                     static_cast<size_t>(windowEnd - digestEnd_));
  digestEnd_ = windowEnd;
}

ContentDigest InputFile::Digest() const {
  ContentDigest digest;
  // Fill shortens length_ to where a failed read stopped, so the lengths alone could match for a
  // partly read file; readFailed_ rules that out.
  if (!digest_ || readFailed_ || digestEnd_ != length_) return digest;
  digest.size = length_;
  digest.hash = XXH3_64bits_digest(digest_->state);
  return digest;
}

bool InputFile::Open(const std::string& path) {
  Close();
  int64_t length = 0;
  source_ = CurrentPlatform().OpenForReading(path, &length);
  if (!source_) return false;
  position_ = 0;
  length_ = length;
  readFailed_ = false;
  bufferStart_ = 0;
  bufferSize_ = 0;
  // This window spans the file, so no position below length_ leads to Fill, and buffer_ is not
  // needed.
  if (const char* whole = source_->Whole()) {
    window_ = whole;
    bufferSize_ = length_;
  } else {
    if (buffer_.empty()) buffer_.swap(SpareReadBuffer());
    if (buffer_.empty()) buffer_.resize(kReadBufferSize);
    window_ = buffer_.data();
  }
  digest_.reset();
  digestEnd_ = 0;
  return true;
}

void InputFile::Close() {
  source_.reset();
  digest_.reset();
  digestEnd_ = 0;
  position_ = 0;
  length_ = 0;
  window_ = nullptr;
  bufferStart_ = 0;
  bufferSize_ = 0;
}

bool InputFile::Seek(int64_t position) {
  // The end itself is a valid position, where Read returns 0. The window stays, so a Seek inside
  // it costs no new read.
  if (!source_ || position < 0 || position > length_) return false;
  position_ = position;
  return true;
}

// Expects position_ below length_ and a source read through buffer_. A source may return fewer
// bytes than asked, hence the loop.
bool InputFile::Fill() {
  bufferStart_ = position_;
  bufferSize_ = 0;
  int64_t want = std::min<int64_t>(kReadBufferSize, length_ - position_);
  while (bufferSize_ < want) {
    const int64_t got = source_->ReadAt(bufferStart_ + bufferSize_, buffer_.data() + bufferSize_,
                                        want - bufferSize_);
    if (got <= 0) {
      // Error or the file shrank: the file ends where reading stopped.
      length_ = bufferStart_ + bufferSize_;
      readFailed_ = true;
      break;
    }
    bufferSize_ += got;
  }
  if (digest_) HashWindow();
  return bufferSize_ > 0;
}

int64_t InputFile::Read(void* out, int64_t n) {
  if (!source_ || n <= 0) return 0;
  char* dest = static_cast<char*>(out);
  int64_t done = 0;
  while (done < n && position_ < length_) {
    if (position_ < bufferStart_ || position_ >= bufferStart_ + bufferSize_) {
      if (!Fill()) break;
    }
    int64_t offset = position_ - bufferStart_;
    int64_t take = std::min(n - done, bufferSize_ - offset);
    std::memcpy(dest + done, window_ + offset, static_cast<size_t>(take));
    done += take;
    position_ += take;
  }
  return done;
}

// Leaves position_ where it is, so the caller moves on with Seek. The pointer lies in the window
// and holds only until a refill or Close.
const char* InputFile::PeekFilling(int64_t* available) {
  *available = 0;
  if (!source_ || position_ >= length_) return nullptr;
  if (position_ < bufferStart_ || position_ >= bufferStart_ + bufferSize_) {
    if (!Fill()) return nullptr;
  }
  *available = std::min(bufferStart_ + bufferSize_, length_) - position_;
  return window_ + (position_ - bufferStart_);
}

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Create(const std::string& path) {
  Close();
  target_ = CurrentPlatform().CreateForWriting(path);
  if (!target_) return false;
  failed_ = false;
  name_ = path;
  buffer_.clear();
  buffer_.reserve(kWriteBufferSize);
  std::lock_guard<std::mutex> lock(openOutputsMutex);
  OpenOutputs().push_back(this);
  return true;
}

void OutputFile::Write(const void* data, int64_t n) {
  if (!target_ || failed_ || n <= 0) return;
  const char* bytes = static_cast<const char*>(data);
  // With 60000 bytes waiting, a piece of 10000 would pass 65536, so the 60000 go out first and the
  // piece waits. A piece of 65536 or more is written at once.
  if (buffer_.size() + static_cast<size_t>(n) > kWriteBufferSize) {
    Flush();
    if (failed_) return;
    if (static_cast<size_t>(n) >= kWriteBufferSize) {
      buffer_.assign(bytes, bytes + n);
      Flush();
      return;
    }
  }
  buffer_.insert(buffer_.end(), bytes, bytes + n);
}

bool OutputFile::Flush() {
  // After Close this still tells whether the last file failed.
  if (!target_) return !failed_;
  if (!failed_ && !buffer_.empty() && !target_->Write(buffer_.data(), buffer_.size())) {
    failed_ = true;
  }
  // Emptied after a failure too: those bytes are dropped, and failed_ stops later writes.
  buffer_.clear();
  return !failed_;
}

bool OutputFile::Close() {
  if (!target_) return !failed_;
  Flush();
  // Closing can fail even when each write succeeded, so the result counts only after this.
  if (!target_->Close()) failed_ = true;
  target_.reset();
  std::lock_guard<std::mutex> lock(openOutputsMutex);
  auto& outputs = OpenOutputs();
  outputs.erase(std::remove(outputs.begin(), outputs.end(), this), outputs.end());
  return !failed_;
}

std::vector<FileIdentity> FilesBeingWritten() {
  std::vector<FileIdentity> files;
  CurrentPlatform().StandardStreamFiles(files);
  std::lock_guard<std::mutex> lock(openOutputsMutex);
  for (const OutputFile* output : OpenOutputs()) {
    FileIdentity identity;
    // An output whose identity the platform cannot give is left out.
    if (output->target_ && output->target_->Identity(&identity)) files.push_back(identity);
  }
  return files;
}

bool RenameFile(const std::string& from, const std::string& to) {
  return CurrentPlatform().Rename(from, to);
}

bool CanCreateFileIn(const std::string& path) {
  const size_t cut = FolderPartEnd(path);
  // The separator ends a folder's name, except where it is the root ("/", "C:\"); a
  // drive's colon is part of it ("C:x.txt" is made in drive C's working folder).
  std::string folder;
  // With the cut at the last separator or colon, "x.txt" gives ".", "/x.txt" gives "/", "C:\x.txt"
  // gives "C:\" and "dir/x.txt" gives "dir".
  if (cut == std::string::npos) {
    folder = ".";
  } else if (cut == 0 || path[cut] == ':' || (cut > 0 && path[cut - 1] == ':')) {
    folder = path.substr(0, cut + 1);
  } else {
    folder = path.substr(0, cut);
  }
  return CurrentPlatform().FolderWritable(folder);
}

bool RemoveFile(const std::string& path) { return CurrentPlatform().Remove(path); }

std::unique_ptr<ScratchFile> CreateScratchFile() { return CurrentPlatform().CreateScratchFile(); }

void FlushOpenOutputFiles() {
  std::lock_guard<std::mutex> lock(openOutputsMutex);
  // Results are not returned here; a failure stays in each file's failed_ and shows at its Close.
  for (OutputFile* output : OpenOutputs()) output->Flush();
}
