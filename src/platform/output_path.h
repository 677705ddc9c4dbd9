// Where and how an output file of the run is written. A regular file (or a missing one)
// is replaced whole: written beside it as NAME.tmp and renamed over it, so a reader never
// sees half a file. A FIFO or a device is written in place (renaming over it would put a
// regular file where the device node was). A symbolic link is followed to the file it
// names, which is then replaced the same way, and the link stays; a link to a FIFO or
// device (/dev/stdout on a pipe) is written through in place.
#pragma once

#include <string>

class OutputFile;

struct OutputPlan {
  std::string path;      // the file written: the path named, or the file its links name
  bool inPlace = false;  // a FIFO or a device: written directly, no temporary file
  std::string error;     // why it cannot be written, in the system's words; empty if it can
  // The file opened for writing: path itself in place, else the temporary beside it.
  std::string WritePath() const { return inPlace ? path : path + ".tmp"; }
};

// Follows the path's links (relative ones from the link's folder) and tells how it is
// written; a folder at the end gives the error "Is a directory".
OutputPlan PlanOutput(const std::string& path);

// Checks, before the run reads anything, that the plan can be carried out: the temporary
// file can be made (it is made and removed again). A FIFO or device is not opened, since
// opening a FIFO waits for its reader. On failure sets plan.error and returns false.
bool ProbeOutput(OutputPlan& plan);

// Opens the plan's write path; on failure the reason is in plan.error.
bool OpenOutput(OutputPlan& plan, OutputFile& file);

// Closes the file and puts it in place (the rename); false, with the reason in
// plan.error, when a write, the close or the rename failed. The temporary file is
// removed then.
bool FinishOutput(OutputPlan& plan, OutputFile& file);

// The system's reason for the last failed file call of this thread, or "unknown error".
std::string LastFailureReason();
