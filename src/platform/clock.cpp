/*
 * Takes the local time text from whichever platform is current.
 */
#include "platform/clock.h"

#include "platform/platform.h"

std::string LocalDateTime() { return CurrentPlatform().LocalDateTime(); }
