// --variants without --json=- or --html: the pairs of levels a few squares apart, listed
// on standard output in place of the text report, one line per pair:
// "PATH:LEVEL  ~K  PATH:LEVEL  labels", the later level first, by distance, then
// reading order.
#pragma once

#include "search/report_sink.h"

class VariantReport : public ReportSink {
 public:
  void Variants(const VariantResults& results) override;
};
