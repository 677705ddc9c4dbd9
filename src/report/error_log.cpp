#include "report/error_log.h"

#include "platform/console.h"

namespace {

// A control byte (a line end in a file name, say) shows as '?', so each message stays
// on one line.
std::string Printable(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = '?';
  }
  return out;
}

}  // namespace

void ErrorLog::FileSkipped(const std::string& path, SkipReason reason) {
  const char* why = nullptr;
  switch (reason) {
    case SkipReason::kBinary:
      return;  // a binary file among level files is expected, not a failure
    case SkipReason::kMissing:
      if (phase_ == ScanPhase::kReference && defaultReference_) {
        if (pathsNamed_) {
          PrintErrorLine("plenvik: warning: no reference folder <" + Printable(path) +
                         ">: the named files are checked only against themselves");
        }
        return;
      }
      why = "no such file or folder";
      break;
    case SkipReason::kUnreadable:
      why = "the file could not be read";
      break;
    case SkipReason::kSpecial:
      why = "not a regular file or folder, not read";
      break;
    case SkipReason::kFolderUnreadable:
      why = "the folder could not be read";
      break;
  }
  failed_ = true;
  PrintErrorLine("plenvik: " + Printable(path) + ": " + why);
}
