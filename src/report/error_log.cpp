#include "report/error_log.h"

#include "platform/console.h"
#include "report/report_words.h"
#include "report/text_pieces.h"

void ErrorLog::FileSkipped(const std::string& path, SkipReason reason) {
  if (reason == SkipReason::kMissing && phase_ == ScanPhase::kReference && defaultReference_) {
    if (pathsNamed_) {
      PrintErrorLine("plenvik: warning: no reference folder <" + Printable(path) +
                     ">: the named files are checked only against themselves");
    }
    return;
  }
  // No words: not a failure (a binary file among level files is expected).
  const char* why = SkipWordsOf(reason).errorLog;
  if (!why) return;
  failed_ = true;
  PrintErrorLine("plenvik: " + Printable(path) + ": " + why);
}
