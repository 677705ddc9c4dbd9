// A platform served from memory: a tree of folders, files, links and special entries,
// with standard output and standard error kept as text. Tests and the fuzz targets run
// the whole tool on it (ScopedPlatform) without touching the disk. Entries can be made
// to misbehave as a host's do: unreadable files and folders, folders nothing may be
// created in, files whose reads fail from an offset on, files (and standard output)
// that take only so many bytes, scratch files that fill up or cannot be made.
//
// Paths work as on the host: '/' between parts, absolute from the root, relative from
// the working folder, "." and ".." followed physically, links followed (at most 40 on
// one path). Every call takes one lock; a file open for reading reads the content it
// had when it was opened (a later write replaces the content, never changes it), so
// several threads may read while another writes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

class MemoryTree : public Platform {
 public:
  // An empty root folder, also the working folder; no output yet; the clock reads
  // "2026-01-01 00:00:00 +0000".
  MemoryTree();
  ~MemoryTree() override;
  MemoryTree(const MemoryTree&) = delete;
  MemoryTree& operator=(const MemoryTree&) = delete;

  // Building the tree. Missing folders on the way are made; an entry already there
  // under the name is replaced.
  void AddFolder(const std::string& path);
  void AddFile(const std::string& path, std::string bytes);
  void AddLink(const std::string& path, const std::string& target);
  // An entry that is neither a file nor a folder (a FIFO, a device).
  void AddSpecial(const std::string& path);
  // The working folder, against which relative paths resolve; made when missing.
  void SetWorkingFolder(const std::string& path);

  // Misbehaviour of an entry (links followed). Unreadable: a file cannot be opened, a
  // folder can be neither listed nor passed through.
  void SetUnreadable(const std::string& path);
  // No entry can be made in, removed from or renamed within the folder.
  void SetReadOnly(const std::string& folder);
  // Reads of the file fail from this offset on (its length still shows in full).
  void FailReadsFrom(const std::string& path, int64_t offset);
  // The file takes at most this many bytes; a write past them fails (a full disk). The
  // file stays so when it is created again.
  void LimitWrites(const std::string& path, int64_t bytes);
  // Standard output takes at most this many bytes.
  void LimitOutput(int64_t bytes);
  // Scratch files: each takes at most this many bytes (a full temporary folder), or none
  // can be made at all (it is missing).
  void LimitScratchFiles(int64_t bytes);
  void RefuseScratchFiles();
  void SetErrorIsTerminal(bool terminal);

  // The bytes of a file (links followed); false when there is none.
  bool ReadFile(const std::string& path, std::string* bytes);
  bool Exists(const std::string& path);
  std::string Output();
  std::string ErrorOutput();
  // Scratch files made and not yet destroyed.
  int ScratchFilesOpen();

  std::unique_ptr<ReadSource> OpenForReading(const std::string& path, int64_t* length) override;
  std::unique_ptr<WriteTarget> CreateForWriting(const std::string& path) override;
  std::unique_ptr<ScratchFile> CreateScratchFile() override;
  bool Rename(const std::string& from, const std::string& to) override;
  bool Remove(const std::string& path) override;
  bool FolderWritable(const std::string& folder) override;
  bool Describe(const std::string& path, FolderEntry& entry) override;
  bool ListFolder(const std::string& folder, std::vector<std::string>& names,
                  bool* unreadable) override;
  void WriteOutput(const char* data, size_t n) override;
  void FlushOutput() override {}
  bool OutputFailed() override;
  void WriteError(const char* data, size_t n) override;
  // Standard output and error are kept apart from the tree: no file of it.
  void StandardStreamFiles(std::vector<FileIdentity>&) override {}
  bool ErrorIsTerminal() override;
  bool OutputSameTerminalAsError() override { return false; }
  size_t TerminalWidth() override { return 80; }
  void EndQuietlyOnClosedPipe() override {}
  std::string LocalDateTime() override { return "2026-01-01 00:00:00 +0000"; }
  // The host's words for the failures the tree makes: a missing folder, a read-only or
  // unreadable one, a folder where a file should be, a full file.
  std::string FailureReason() override;

  struct Node;

 private:
  enum class Failure { kNone, kMissing, kNotFolder, kRefused, kLoop };
  struct Found;

  // Resolves a path; the last part is followed when it is a link and follow is set.
  Found Resolve(const std::string& path, bool follow) const;
  // The folder a path's last part lives in, and that part; null folder on failure.
  Found ResolveParent(const std::string& path, std::string* name) const;
  // Builders: the folder for path's parent, made as needed, and the last part.
  Node* MakeParents(const std::string& path, std::string* name);
  std::shared_ptr<Node> Place(const std::string& path, std::shared_ptr<Node> node);
  Node* Existing(const std::string& path);

  // Shared with the open files, which may outlive the tree.
  std::shared_ptr<std::mutex> mutex_;
  std::shared_ptr<Node> root_;
  Node* working_;
  uint64_t nextId_ = 1;
  std::string output_;
  int64_t outputLimit_ = -1;
  bool outputFailed_ = false;
  std::string error_;
  bool errorIsTerminal_ = false;
  // Shared with the scratch files, which count themselves out when destroyed.
  std::shared_ptr<int> scratchOpen_ = std::make_shared<int>(0);
  int64_t scratchLimit_ = -1;
  bool scratchRefused_ = false;
};
