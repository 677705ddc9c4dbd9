/*
 * Keeps a tree of nodes in memory and answers the platform's file calls from it. Nearly every
 * operation takes the tree's mutex, turns its path into a node through Resolve or ResolveParent,
 * tests the node's kind and flags, and then acts on it. The helpers that return raw Node pointers
 * take no lock themselves, so their callers must hold it for as long as they use the pointer;
 * Place is the exception and locks on its own. Open files share the mutex, nodes or content they
 * need, so they go on working after an entry is removed or replaced.
 */
#include "support/memory_tree.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>

#include "platform/folder.h"

// Folders own their children through shared pointers while the way back up is a raw pointer, so no
// ownership cycle forms. Sharing from this lets CreateForWriting turn the raw pointer that Resolve
// gives into an owner for the open target.
struct MemoryTree::Node : std::enable_shared_from_this<Node> {
  enum class Kind { kFile, kFolder, kLink, kSpecial };

  Kind kind = Kind::kFile;
  // Taken from nextId_, which starts at 1; 0 means not yet placed. Describe and the write target's
  // Identity both report it, so the same file compares equal through either.
  uint64_t id = 0;
  Node* parent = nullptr;  // the folder holding it; the root holds itself
  std::string target;  // a link's target
  // A file's content. Shared with the files open for reading, which keep what it held
  // when they were opened: a write to shared content replaces it with a copy.
  std::shared_ptr<std::string> content = std::make_shared<std::string>();
  std::map<std::string, std::shared_ptr<Node>> children;
  bool unreadable = false;
  bool readOnly = false;
  int64_t failReadsFrom = -1;  // -1: reads never fail
  int64_t writeLimit = -1;     // -1: no limit
};

// The node is null exactly when failure is something other than kNone. The pointer owns nothing.
struct MemoryTree::Found {
  Node* node = nullptr;
  Failure failure = Failure::kNone;
};

namespace {

// The reason of this thread's last failure, as the host would word it.
thread_local const char* lastFailure = nullptr;

// Returning nullptr_t lets a function that yields a unique_ptr of whatever type write "return
// Fail(...)". The pointer is kept and the text is not copied, so pass string literals.
std::nullptr_t Fail(const char* reason) {
  lastFailure = reason;
  return nullptr;
}


using Lock = std::lock_guard<std::mutex>;

constexpr uint64_t kDevice = 1;  // the device every entry of the tree is on

// The parts of a path, last first, so the resolver pops them in order.
void PushParts(const std::string& path, std::vector<std::string>& todo) {
  size_t end = path.size();
  // The test keeps end - 1 from wrapping round when the path begins with a slash.
  while (end > 0) {
    const size_t slash = path.rfind('/', end - 1);
    const size_t begin = slash == std::string::npos ? 0 : slash + 1;
    if (end > begin) todo.push_back(path.substr(begin, end - begin));
    if (slash == std::string::npos) break;
    end = slash;
  }
}

class MemoryReadSource : public ReadSource {
 public:
  MemoryReadSource(std::shared_ptr<const std::string> content, int64_t failReadsFrom)
      : content_(std::move(content)), failReadsFrom_(failReadsFrom) {}

  int64_t ReadAt(int64_t offset, char* out, int64_t n) override;
  // Null when reads are set to fail, since a caller holding the whole content would never meet the
  // failure that ReadAt reports. Otherwise the pointer holds for as long as this source lives.
  const char* Whole() override { return failReadsFrom_ < 0 ? content_->data() : nullptr; }

 private:
  // This share raises the use count that MemoryWriteTarget::Write looks at; it is what keeps the
  // bytes still while ReadAt reads them without a lock.
  std::shared_ptr<const std::string> content_;
  int64_t failReadsFrom_;
};

class MemoryWriteTarget : public WriteTarget {
 public:
  MemoryWriteTarget(std::shared_ptr<std::mutex> mutex, std::shared_ptr<MemoryTree::Node> node)
      : mutex_(std::move(mutex)), node_(std::move(node)) {}

  bool Write(const char* data, size_t n) override;
  bool Close() override { return true; }
  bool Identity(FileIdentity* identity) override {
    *identity = {kDevice, node_->id};
    return true;
  }

 private:
  std::shared_ptr<std::mutex> mutex_;
  // Owning the node lets writing go on after the file's name has been removed or the tree is gone.
  std::shared_ptr<MemoryTree::Node> node_;
};

class MemoryScratchFile : public ScratchFile {
 public:
  // CreateScratchFile has already counted this file in; the destructor counts it out.
  MemoryScratchFile(std::shared_ptr<std::mutex> mutex, std::shared_ptr<int> open, int64_t limit)
      : mutex_(std::move(mutex)), open_(std::move(open)), limit_(limit) {}
  ~MemoryScratchFile() override {
    std::lock_guard<std::mutex> lock(*mutex_);
    --*open_;
  }
  // A copy would be counted out a second time without having been counted in.
  MemoryScratchFile(const MemoryScratchFile&) = delete;
  MemoryScratchFile& operator=(const MemoryScratchFile&) = delete;

  bool Write(const char* data, size_t n) override;
  int64_t ReadAt(int64_t offset, char* out, int64_t n) override {
    const int64_t size = static_cast<int64_t>(content_.size());
    if (offset >= size) return 0;
    // Near the end the read comes back short: with 10 bytes held, asking for 5 at offset 8 gives
    // 2.
    const int64_t take = std::min(n, size - offset);
    std::memcpy(out, content_.data() + offset, static_cast<size_t>(take));
    return take;
  }

 private:
  std::shared_ptr<std::mutex> mutex_;
  std::shared_ptr<int> open_;
  int64_t limit_;
  std::string content_;
};

// Appends to text what fits below limit (-1: no limit); false when not all of it did.
bool AppendLimited(std::string& text, int64_t limit, const char* data, size_t n) {
  // Filling up to the limit exactly still succeeds. With limit 10 and 8 bytes held, 5 more do not
  // fit: 2 are appended and the result is false, as on a disk that fills in mid-write.
  if (limit >= 0 && static_cast<int64_t>(text.size() + n) > limit) {
    // The room would be negative when a limit was set below what the text already holds, hence the
    // floor of 0.
    const int64_t room = std::max<int64_t>(0, limit - static_cast<int64_t>(text.size()));
    text.append(data, static_cast<size_t>(room));
    return false;
  }
  text.append(data, n);
  return true;
}

}  // namespace

int64_t MemoryReadSource::ReadAt(int64_t offset, char* out, int64_t n) {
  // Tested before the end of the content, so a read at the failing offset gives -1 even where it
  // would otherwise report the end with 0.
  if (failReadsFrom_ >= 0 && offset >= failReadsFrom_) return -1;
  const int64_t size = static_cast<int64_t>(content_->size());
  if (offset >= size) return 0;
  int64_t take = std::min(n, size - offset);
  // A read that starts before the failing offset stops at it: with failure from 100, asking for 50
  // bytes at 90 gives 10, and the next read, at 100, fails.
  if (failReadsFrom_ >= 0) take = std::min(take, failReadsFrom_ - offset);
  std::memcpy(out, content_->data() + offset, static_cast<size_t>(take));
  return take;
}

bool MemoryWriteTarget::Write(const char* data, size_t n) {
  Lock lock(*mutex_);
  std::shared_ptr<std::string>& content = node_->content;
  // A count above 1 means a reader still holds these bytes. After the copy the node is the sole
  // owner again, so later writes append in place until the file is next opened for reading.
  if (content.use_count() > 1) content = std::make_shared<std::string>(*content);
  // The limit is read from the node at each write, so LimitWrites also affects a target that is
  // already open.
  if (AppendLimited(*content, node_->writeLimit, data, n)) return true;
  lastFailure = "No space left on device";
  return false;
}

bool MemoryScratchFile::Write(const char* data, size_t n) {
  if (AppendLimited(content_, limit_, data, n)) return true;
  lastFailure = "No space left on device";
  return false;
}

MemoryTree::MemoryTree() : mutex_(std::make_shared<std::mutex>()), root_(std::make_shared<Node>()) {
  root_->kind = Node::Kind::kFolder;
  root_->id = nextId_++;
  // With the root as its own parent, ".." at the top stays at the top and needs no special case.
  root_->parent = root_.get();
  working_ = root_.get();
}

MemoryTree::~MemoryTree() = default;

// The caller holds mutex_. The flags of the node finally reached are not tested: an unreadable
// file or folder is still found, and each caller decides what that means.
MemoryTree::Found MemoryTree::Resolve(const std::string& path, bool follow) const {
  if (path.empty()) return {nullptr, Failure::kMissing};
  std::vector<std::string> todo;
  PushParts(path, todo);
  Node* at = path[0] == '/' ? root_.get() : working_;
  // A trailing slash demands a folder and also forces a link in last place to be followed, even
  // when follow is false.
  bool mustBeFolder = path.back() == '/';
  int links = 0;
  while (!todo.empty()) {
    const std::string part = std::move(todo.back());
    todo.pop_back();
    // `at` is a folder here; passing through it needs leave to search it.
    if (at->unreadable) return {nullptr, Failure::kRefused};
    // Skipped only after the test for leave, so "." inside an unreadable folder is refused too.
    if (part == ".") continue;
    Node* next = nullptr;
    if (part == "..") {
      // Because links have been followed by now, this is the parent of the folder really reached,
      // not the part written before "..".
      next = at->parent;
    } else {
      auto it = at->children.find(part);
      if (it == at->children.end()) return {nullptr, Failure::kMissing};
      next = it->second.get();
    }
    const bool last = todo.empty();
    // A link in the middle of a path is followed whatever follow says; that flag matters for the
    // last part alone.
    if (next->kind == Node::Kind::kLink && (!last || follow || mustBeFolder)) {
      // The 41st link gives up, which also ends links that point at each other.
      if (++links > 40) return {nullptr, Failure::kLoop};
      if (next->target.empty()) return {nullptr, Failure::kMissing};
      if (next->target.back() == '/' && last) mustBeFolder = true;
      // The target's parts go on top of what is left and so are resolved first: for "l/x" with l
      // leading to "a/b", the parts come off as a, b, x.
      PushParts(next->target, todo);
      // For a relative target, at stays where it is: the folder that holds the link.
      if (next->target[0] == '/') at = root_.get();
      continue;
    }
    // Keeps at a folder for as long as parts remain, so its children may be searched on the next
    // turn.
    if (!last && next->kind != Node::Kind::kFolder) return {nullptr, Failure::kNotFolder};
    at = next;
  }
  if (mustBeFolder && at->kind != Node::Kind::kFolder) return {nullptr, Failure::kNotFolder};
  return {at, Failure::kNone};
}

// The last part is split off without being looked up, so a link there is not followed and need not
// exist. "a/b" gives folder "a" and name "b"; a path ending in a slash has no name and fails.
MemoryTree::Found MemoryTree::ResolveParent(const std::string& path, std::string* name) const {
  const size_t slash = path.find_last_of('/');
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name->empty() || *name == "." || *name == "..") return {nullptr, Failure::kNotFolder};
  // "b" looks in "." and "/b" in "/"; cutting "/b" at its slash would leave an empty path, which
  // Resolve reports as missing.
  const std::string folder =
      slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : path.substr(0, slash));
  Found found = Resolve(folder, true);
  if (found.node && found.node->kind != Node::Kind::kFolder) return {nullptr, Failure::kNotFolder};
  return found;
}

// Unlike Resolve this follows no links: a file or link standing where a folder is needed is
// replaced by a new, empty folder. The caller holds mutex_.
MemoryTree::Node* MemoryTree::MakeParents(const std::string& path, std::string* name) {
  std::vector<std::string> todo;
  PushParts(path, todo);
  if (todo.empty()) throw std::invalid_argument("memory tree: no name in <" + path + ">");
  *name = todo.front();
  todo.erase(todo.begin());
  Node* at = !path.empty() && path[0] == '/' ? root_.get() : working_;
  while (!todo.empty()) {
    const std::string part = std::move(todo.back());
    todo.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      at = at->parent;
      continue;
    }
    // Looking up by index adds a null child when the name is new, so a missing entry and one of
    // the wrong kind are filled in the same way.
    std::shared_ptr<Node>& child = at->children[part];
    if (!child || child->kind != Node::Kind::kFolder) {
      child = std::make_shared<Node>();
      child->kind = Node::Kind::kFolder;
      child->id = nextId_++;
      child->parent = at;
    }
    at = child.get();
  }
  return at;
}

// Takes the lock itself, and the mutex is not recursive, so callers must not hold it. The entry
// gets a fresh id even when it replaces one of the same name.
std::shared_ptr<MemoryTree::Node> MemoryTree::Place(const std::string& path,
                                                   std::shared_ptr<Node> node) {
  Lock lock(*mutex_);
  std::string name;
  Node* folder = MakeParents(path, &name);
  node->id = nextId_++;
  node->parent = folder;
  folder->children[name] = node;
  return node;
}

// Throws on a missing entry, so a mistyped path in a test's setup shows at once. The caller holds
// mutex_.
MemoryTree::Node* MemoryTree::Existing(const std::string& path) {
  Found found = Resolve(path, true);
  if (!found.node) throw std::invalid_argument("memory tree: no entry <" + path + ">");
  return found.node;
}

void MemoryTree::AddFolder(const std::string& path) {
  {
    Lock lock(*mutex_);
    Found found = Resolve(path, true);
    if (found.node && found.node->kind == Node::Kind::kFolder) return;
  }
  auto node = std::make_shared<Node>();
  node->kind = Node::Kind::kFolder;
  Place(path, std::move(node));
}

void MemoryTree::AddFile(const std::string& path, std::string bytes) {
  auto node = std::make_shared<Node>();
  *node->content = std::move(bytes);
  Place(path, std::move(node));
}

void MemoryTree::AddLink(const std::string& path, const std::string& target) {
  auto node = std::make_shared<Node>();
  node->kind = Node::Kind::kLink;
  node->target = target;
  Place(path, std::move(node));
}

void MemoryTree::AddSpecial(const std::string& path) {
  auto node = std::make_shared<Node>();
  node->kind = Node::Kind::kSpecial;
  Place(path, std::move(node));
}

void MemoryTree::SetWorkingFolder(const std::string& path) {
  // Comes before the lock because AddFolder takes it too.
  AddFolder(path);
  Lock lock(*mutex_);
  working_ = Existing(path);
}

void MemoryTree::SetUnreadable(const std::string& path) {
  Lock lock(*mutex_);
  Existing(path)->unreadable = true;
}

void MemoryTree::SetReadOnly(const std::string& folder) {
  Lock lock(*mutex_);
  Existing(folder)->readOnly = true;
}

void MemoryTree::FailReadsFrom(const std::string& path, int64_t offset) {
  Lock lock(*mutex_);
  // The offset is copied when a file is opened, so sources already open keep the earlier setting.
  Existing(path)->failReadsFrom = offset;
}

void MemoryTree::LimitWrites(const std::string& path, int64_t bytes) {
  bool missing;
  {
    Lock lock(*mutex_);
    missing = !Resolve(path, true).node;
  }
  if (missing) AddFile(path, std::string());
  Lock lock(*mutex_);
  Existing(path)->writeLimit = bytes;
}

void MemoryTree::LimitOutput(int64_t bytes) {
  Lock lock(*mutex_);
  outputLimit_ = bytes;
}

void MemoryTree::LimitScratchFiles(int64_t bytes) {
  Lock lock(*mutex_);
  // Each scratch file copies the limit when it is made, so those already open keep theirs.
  scratchLimit_ = bytes;
}

void MemoryTree::RefuseScratchFiles() {
  Lock lock(*mutex_);
  scratchRefused_ = true;
}

int MemoryTree::ScratchFilesOpen() {
  Lock lock(*mutex_);
  return *scratchOpen_;
}

std::unique_ptr<ScratchFile> MemoryTree::CreateScratchFile() {
  Lock lock(*mutex_);
  if (scratchRefused_) return Fail("No such file or directory");
  ++*scratchOpen_;
  return std::make_unique<MemoryScratchFile>(mutex_, scratchOpen_, scratchLimit_);
}

void MemoryTree::SetErrorIsTerminal(bool terminal) {
  Lock lock(*mutex_);
  errorIsTerminal_ = terminal;
}

bool MemoryTree::ReadFile(const std::string& path, std::string* bytes) {
  Lock lock(*mutex_);
  Found found = Resolve(path, true);
  // The file's own unreadable flag is ignored, so a test can check its content; an unreadable
  // folder on the way still makes this fail.
  if (!found.node || found.node->kind != Node::Kind::kFile) return false;
  *bytes = *found.node->content;
  return true;
}

bool MemoryTree::Exists(const std::string& path) {
  Lock lock(*mutex_);
  // The last link is not followed, so a link leading nowhere exists.
  return Resolve(path, false).node != nullptr;
}

std::string MemoryTree::Output() {
  Lock lock(*mutex_);
  return output_;
}

std::string MemoryTree::ErrorOutput() {
  Lock lock(*mutex_);
  return error_;
}

std::unique_ptr<ReadSource> MemoryTree::OpenForReading(const std::string& path, int64_t* length) {
  Lock lock(*mutex_);
  Node* node = Resolve(path, true).node;
  // The length is set only on success, and in full even when reads are to fail part way.
  if (!node || node->kind != Node::Kind::kFile || node->unreadable) return nullptr;
  *length = static_cast<int64_t>(node->content->size());
  return std::make_unique<MemoryReadSource>(node->content, node->failReadsFrom);
}

std::unique_ptr<WriteTarget> MemoryTree::CreateForWriting(const std::string& path) {
  Lock lock(*mutex_);
  Found found = Resolve(path, true);
  Node* node = found.node;
  if (node) {
    if (node->kind == Node::Kind::kFolder) return Fail("Is a directory");
    if (node->kind != Node::Kind::kFile || node->unreadable) return Fail("Permission denied");
    // Fresh content instead of clearing the old, so files open for reading keep their bytes. The
    // node stays, and with it the id and the limits.
    node->content = std::make_shared<std::string>();
    return std::make_unique<MemoryWriteTarget>(mutex_, node->shared_from_this());
  }
  // Only a missing entry may be created; a loop, a refused folder or a file used as a folder ends
  // here.
  if (found.failure != Failure::kMissing) return Fail("No such file or directory");
  std::string name;
  Node* folder = ResolveParent(path, &name).node;
  if (!folder) return Fail("No such file or directory");
  // A name that is there already can only be a link leading nowhere.
  if (folder->unreadable || folder->readOnly || folder->children.count(name)) {
    return Fail("Permission denied");
  }
  auto file = std::make_shared<Node>();
  file->id = nextId_++;
  file->parent = folder;
  folder->children[name] = file;
  return std::make_unique<MemoryWriteTarget>(mutex_, std::move(file));
}

bool MemoryTree::Rename(const std::string& from, const std::string& to) {
  Lock lock(*mutex_);
  std::string fromName;
  std::string toName;
  Node* fromFolder = ResolveParent(from, &fromName).node;
  Node* toFolder = ResolveParent(to, &toName).node;
  if (!fromFolder || !toFolder) return false;
  for (Node* folder : {fromFolder, toFolder}) {
    if (folder->unreadable || folder->readOnly) return false;
  }
  auto it = fromFolder->children.find(fromName);
  // Folders are not moved: the tool only renames files.
  if (it == fromFolder->children.end() || it->second->kind == Node::Kind::kFolder) return false;
  // Takes a share before the erase below, which would otherwise destroy the node and leave nothing
  // to move.
  std::shared_ptr<Node> node = it->second;
  auto there = toFolder->children.find(toName);
  if (there != toFolder->children.end()) {
    // Both paths name one entry, as "a" and "./a" do: a success with nothing to change.
    if (there->second == node) return true;
    if (there->second->kind == Node::Kind::kFolder) return false;
  }
  fromFolder->children.erase(it);
  node->parent = toFolder;
  // A file or link already under the new name is replaced here; open files keep the old one's
  // content.
  toFolder->children[toName] = std::move(node);
  return true;
}

bool MemoryTree::Remove(const std::string& path) {
  Lock lock(*mutex_);
  std::string name;
  Node* folder = ResolveParent(path, &name).node;
  if (!folder || folder->unreadable || folder->readOnly) return false;
  auto it = folder->children.find(name);
  if (it == folder->children.end() || it->second->kind == Node::Kind::kFolder) return false;
  // Takes away the name only: a write target still open owns the node and can go on writing to it.
  folder->children.erase(it);
  return true;
}

bool MemoryTree::FolderWritable(const std::string& folder) {
  Lock lock(*mutex_);
  Node* node = Resolve(folder, true).node;
  return node && node->kind == Node::Kind::kFolder && !node->unreadable && !node->readOnly;
}

bool MemoryTree::Describe(const std::string& path, FolderEntry& entry) {
  Lock lock(*mutex_);
  if (Node* node = Resolve(path, true).node) {
    entry.isFolder = node->kind == Node::Kind::kFolder;
    entry.system = node->kind == Node::Kind::kSpecial;
    entry.device = kDevice;
    entry.inode = node->id;
    return true;
  }
  // Looking again without following tells a link that leads nowhere from a path with no entry. For
  // such a link just the system flag is set, and the other fields stay as the caller left them.
  if (!Resolve(path, false).node) return false;
  entry.system = true;  // a link leading nowhere (or round in a loop)
  return true;
}

bool MemoryTree::ListFolder(const std::string& folder, std::vector<std::string>& names,
                            bool* unreadable) {
  Lock lock(*mutex_);
  // On failure, a refused folder or a link loop counts as unreadable, while a missing path does
  // not. The flag is left untouched on success.
  Found found = Resolve(folder, true);
  if (!found.node) {
    *unreadable = found.failure == Failure::kRefused || found.failure == Failure::kLoop;
    return false;
  }
  if (found.node->kind != Node::Kind::kFolder || found.node->unreadable) {
    *unreadable = found.node->unreadable;
    return false;
  }
  names.emplace_back(".");
  names.emplace_back("..");
  // Names are appended to what the caller passed, in the map's sorted order, so listings are the
  // same on each run.
  for (const auto& [name, node] : found.node->children) names.push_back(name);
  return true;
}

void MemoryTree::WriteOutput(const char* data, size_t n) {
  Lock lock(*mutex_);
  // What fits is kept, and the failure flag is never cleared, so OutputFailed may be asked at the
  // end.
  if (!AppendLimited(output_, outputLimit_, data, n)) outputFailed_ = true;
}

bool MemoryTree::OutputFailed() {
  Lock lock(*mutex_);
  return outputFailed_;
}

void MemoryTree::WriteError(const char* data, size_t n) {
  Lock lock(*mutex_);
  error_.append(data, n);
}

bool MemoryTree::ErrorIsTerminal() {
  Lock lock(*mutex_);
  return errorIsTerminal_;
}

// A later success does not clear the reason, so ask right after a failed creation or write on the
// same thread; it is empty when nothing has failed there yet.
std::string MemoryTree::FailureReason() { return lastFailure ? lastFailure : ""; }
