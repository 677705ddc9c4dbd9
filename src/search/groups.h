// The groups of the combined report (-C), read off the reference stores.
#pragma once

#include "search/report_sink.h"
#include "search/search.h"

// Tells the sink, for every reference level in reading order, that it is in no group
// or that it heads a group (with the group's members in reading order), then
// GroupsDone. Members are sent with their heads only.
void ReportGroups(Search& search, ReportSink& sink);
