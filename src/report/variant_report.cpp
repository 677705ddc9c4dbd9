/*
 * Builds the whole listing in one string, one line per pair in the order the results hold them,
 * and writes it with a single PrintBytes call.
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
    // Two spaces set off the first label and a comma each later one: labels x and y end the line "
    // x, y".
    const char* separator = "  ";
    for (const std::string& label : VariantLabels(pair.changes, pair.sameRegion)) {
      out += separator;
      out += label;
      separator = ", ";
    }
    out += '\n';
  }
  PrintBytes(out.data(), out.size());
}
