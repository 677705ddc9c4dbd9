/*
 * Holds the process-wide settings and stores; a reset replaces both.
 */
#include "search/run_settings.h"

RunSettings runSettings;
std::unique_ptr<RunStores> runStores = std::make_unique<RunStores>();

void ResetRunState() {
  runSettings = RunSettings();
  runStores = std::make_unique<RunStores>();
}
