/*
 * Decides where an output file is really written and carries that out. PlanOutput follows links to
 * the final path, ProbeOutput tries the plan early, OpenOutput creates the write path and
 * FinishOutput closes it and renames it into place. They share the OutputPlan, and an error set in
 * it makes the later probe or open return false at once.
 */
#include "platform/output_path.h"

#include "platform/file.h"
#include "platform/folder.h"
#include "platform/platform.h"

namespace {

// As many links as the system itself follows in one path.
constexpr int kMaxLinks = 40;

}  // namespace

PathKind Platform::Examine(const std::string& path, std::string* /*linkText*/) {
  FolderEntry entry;
  if (!Describe(path, entry)) return PathKind::kMissing;
  if (entry.isFolder) return PathKind::kFolder;
  return entry.system ? PathKind::kStream : PathKind::kRegular;
}

std::string LastFailureReason() {
  std::string reason = CurrentPlatform().FailureReason();
  return reason.empty() ? std::string("unknown error") : reason;
}

OutputPlan PlanOutput(const std::string& path) {
  OutputPlan plan;
  plan.path = path;
  // The bound is inclusive: 40 links can be followed and the 41st look still recognises the file
  // behind them.
  for (int links = 0; links <= kMaxLinks; ++links) {
    std::string text;
    switch (CurrentPlatform().Examine(plan.path, &text)) {
      case PathKind::kMissing:
      case PathKind::kRegular:
        return plan;
      case PathKind::kFolder:
        plan.error = "Is a directory";
        return plan;
      case PathKind::kStream:
        plan.inPlace = true;
        return plan;
      case PathKind::kLink:
        if (text.empty() || text.front() == '/') {
          plan.path = text;
        } else {
          // A relative text counts from the link's folder: "out/latest" holding "run1.txt" gives
          // "out/run1.txt".
          const size_t slash = plan.path.find_last_of('/');
          plan.path = slash == std::string::npos ? text : plan.path.substr(0, slash + 1) + text;
        }
        break;
    }
  }
  plan.error = "Too many levels of symbolic links";
  return plan;
}

bool ProbeOutput(OutputPlan& plan) {
  if (!plan.error.empty()) return false;
  if (plan.inPlace) return true;
  // The probe removes only a temporary file it made itself.
  std::string text;
  const bool existed = CurrentPlatform().Examine(plan.WritePath(), &text) != PathKind::kMissing;
  OutputFile probe;
  if (!OpenOutput(plan, probe)) return false;
  probe.Close();
  if (!existed) RemoveFile(plan.WritePath());
  return true;
}

bool OpenOutput(OutputPlan& plan, OutputFile& file) {
  if (!plan.error.empty()) return false;
  if (file.Create(plan.WritePath())) return true;
  plan.error = LastFailureReason();
  return false;
}

bool FinishOutput(OutputPlan& plan, OutputFile& file) {
  const bool written = file.Close();
  if (written && (plan.inPlace || RenameFile(plan.WritePath(), plan.path))) return true;
  // Read before RemoveFile, whose own failure would replace the reason.
  plan.error = LastFailureReason();
  if (!plan.inPlace) RemoveFile(plan.WritePath());
  return false;
}
