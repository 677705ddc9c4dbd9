#include "platform/file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

namespace {

constexpr int64_t kReadBufferSize = 64 * 1024;
constexpr size_t kWriteBufferSize = 64 * 1024;

// The read buffer of the last input file closed on this thread, handed to the next one,
// so reading file after file does not allocate, clear and fault in a new buffer each time.
std::vector<char>& SpareReadBuffer() {
  thread_local std::vector<char> spare;
  return spare;
}

std::vector<OutputFile*>& OpenOutputs() {
  static std::vector<OutputFile*> outputs;
  return outputs;
}

}  // namespace

std::string HostPath(const std::string& path) {
  std::string host = path;
  std::replace(host.begin(), host.end(), '\\', '/');
  return host;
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
  if (SpareReadBuffer().empty()) SpareReadBuffer().swap(buffer_);
}

void InputFile::TrackDigest() {
  digest_.reset(new DigestState);
  digest_->state = XXH3_createState();
  if (!digest_->state || XXH3_64bits_reset(digest_->state) == XXH_ERROR) {
    digest_.reset();
    return;
  }
  digestEnd_ = 0;
  if (fd_ >= 0 && bufferSize_ > 0) HashWindow();
}

// Extends the hash by the part of the window past what it covers; a window that starts
// beyond that leaves a gap, so the digest can no longer reach the end.
void InputFile::HashWindow() {
  const int64_t windowEnd = bufferStart_ + bufferSize_;
  if (bufferStart_ > digestEnd_ || windowEnd <= digestEnd_) return;
  const int64_t offset = digestEnd_ - bufferStart_;
  XXH3_64bits_update(digest_->state, buffer_.data() + offset,
                     static_cast<size_t>(windowEnd - digestEnd_));
  digestEnd_ = windowEnd;
}

ContentDigest InputFile::Digest() const {
  ContentDigest digest;
  if (!digest_ || readFailed_ || digestEnd_ != length_) return digest;
  digest.size = length_;
  digest.hash = XXH3_64bits_digest(digest_->state);
  return digest;
}

bool InputFile::Open(const std::string& path) {
  Close();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // The descriptor was opened non-blocking only so that a FIFO raced in under the
  // name cannot stall the open; regular files read the same either way.
  fd_ = fd;
  position_ = 0;
  length_ = st.st_size;
  readFailed_ = false;
  bufferStart_ = 0;
  bufferSize_ = 0;
  if (buffer_.empty()) buffer_.swap(SpareReadBuffer());
  if (buffer_.empty()) buffer_.resize(kReadBufferSize);
  digest_.reset();
  digestEnd_ = 0;
  return true;
}

void InputFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  digest_.reset();
  digestEnd_ = 0;
  fd_ = -1;
  position_ = 0;
  length_ = 0;
  bufferStart_ = 0;
  bufferSize_ = 0;
}

bool InputFile::Seek(int64_t position) {
  if (fd_ < 0 || position < 0 || position > length_) return false;
  position_ = position;
  return true;
}

bool InputFile::Fill() {
  bufferStart_ = position_;
  bufferSize_ = 0;
  int64_t want = std::min<int64_t>(kReadBufferSize, length_ - position_);
  while (bufferSize_ < want) {
    ssize_t got = ::pread(fd_, buffer_.data() + bufferSize_, static_cast<size_t>(want - bufferSize_),
                          bufferStart_ + bufferSize_);
    if (got < 0 && errno == EINTR) continue;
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
  if (fd_ < 0 || n <= 0) return 0;
  char* dest = static_cast<char*>(out);
  int64_t done = 0;
  while (done < n && position_ < length_) {
    if (position_ < bufferStart_ || position_ >= bufferStart_ + bufferSize_) {
      if (!Fill()) break;
    }
    int64_t offset = position_ - bufferStart_;
    int64_t take = std::min(n - done, bufferSize_ - offset);
    std::memcpy(dest + done, buffer_.data() + offset, static_cast<size_t>(take));
    done += take;
    position_ += take;
  }
  return done;
}

const char* InputFile::PeekFilling(int64_t* available) {
  *available = 0;
  if (fd_ < 0 || position_ >= length_) return nullptr;
  if (position_ < bufferStart_ || position_ >= bufferStart_ + bufferSize_) {
    if (!Fill()) return nullptr;
  }
  *available = std::min(bufferStart_ + bufferSize_, length_) - position_;
  return buffer_.data() + (position_ - bufferStart_);
}

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Create(const std::string& path) {
  Close();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  fd_ = fd;
  failed_ = false;
  name_ = path;
  buffer_.clear();
  buffer_.reserve(kWriteBufferSize);
  OpenOutputs().push_back(this);
  return true;
}

void OutputFile::Write(const void* data, int64_t n) {
  if (fd_ < 0 || failed_ || n <= 0) return;
  const char* bytes = static_cast<const char*>(data);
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
  if (fd_ < 0) return !failed_;
  size_t done = 0;
  while (!failed_ && done < buffer_.size()) {
    ssize_t put = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      failed_ = true;
      break;
    }
    done += static_cast<size_t>(put);
  }
  buffer_.clear();
  return !failed_;
}

bool OutputFile::Close() {
  if (fd_ < 0) return !failed_;
  Flush();
  if (::close(fd_) != 0) failed_ = true;
  fd_ = -1;
  auto& outputs = OpenOutputs();
  outputs.erase(std::remove(outputs.begin(), outputs.end(), this), outputs.end());
  return !failed_;
}

std::vector<FileIdentity> FilesBeingWritten() {
  std::vector<int> fds{STDOUT_FILENO, STDERR_FILENO};
  for (const OutputFile* output : OpenOutputs()) fds.push_back(output->fd_);
  std::vector<FileIdentity> files;
  for (int fd : fds) {
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      files.push_back({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
    }
  }
  return files;
}

bool RenameFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool CanCreateFileIn(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string folder =
      slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : path.substr(0, slash));
  struct stat st;
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

void FlushOpenOutputFiles() {
  for (OutputFile* output : OpenOutputs()) output->Flush();
}
