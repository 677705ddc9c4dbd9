/*
 * Formats the pairs of a Variants event in the order they arrive, gathering lines in one buffer
 * that goes to the console once it holds 64 KiB and again for the rest at the end.
 */
#include "report/variant_report.h"

#include <string>

#include "platform/console.h"
#include "report/text_pieces.h"
#include "search/variant_search.h"

void VariantReport::Variants(const VariantResults& results) {
  std::string out;
  auto place = [&out](const VariantLevel& level) {
    AppendPrintable(out, *level.path);
    out += ':';
    AppendInt(out, level.level);
  };
  for (const VariantRecord& pair : results.pairs) {
    place(pair.a);
    out += "  ~";
    AppendInt(out, pair.distance);
    out += "  ";
    place(pair.b);
    // Two spaces lead the first label and a comma each later one; a pair without labels ends after
    // its second place.
    const char* separator = "  ";
    for (const std::string& label : VariantLabels(pair.changes, pair.sameRegion)) {
      out += separator;
      out += label;
      separator = ", ";
    }
    out += '\n';
    // Written a piece at a time: the listing of a large run is never held whole.
    if (out.size() >= (size_t{1} << 16)) {
      PrintBytes(out.data(), out.size());
      out.clear();
    }
  }
  PrintBytes(out.data(), out.size());
}
