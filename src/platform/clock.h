// The host's clock, as text for reports.
#pragma once

#include <string>

// The local date and time now, as "2026-03-14 15:09:26 +0100".
std::string LocalDateTime();
