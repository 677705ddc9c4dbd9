// --variants: the run's search for pairs of levels at most K squares apart. It hears the
// run's levels as a report sink (their variant forms come with LevelDone), and at the
// end of the named paths finds the pairs the duplicate search would compare.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "search/report_sink.h"
#include "search/run_options.h"
#include "search/variant_compare.h"
#include "search/variant_index.h"
#include "search/variant_places.h"

// A level of a pair, as the reports name it.
struct VariantLevel {
  const std::string* path = nullptr;  // as the host spells it
  int32_t level = 0;
  int32_t firstLine = 0;
  int32_t lastLine = 0;
  const std::string* title = nullptr;  // empty for none
  bool reference = false;
  uint32_t file = 0;  // the file's number among the files read (FileStarted), from 0
};

// How b's drawing lies on a's at the alignment that gives the distance: b's form over
// a's form turned to alignment.orientation, with a's form size and both forms' crops,
// for a report that draws b turned to match a.
struct VariantPlacement {
  VariantAlignment alignment;
  int32_t aWidth = 0;
  int32_t aHeight = 0;
  int32_t aCropLeft = 0;
  int32_t aCropTop = 0;
  int32_t bCropLeft = 0;
  int32_t bCropTop = 0;
};

// One pair: a the later level, b the earlier, and how a differs from b.
struct VariantRecord {
  int32_t distance = 0;
  VariantLevel a;
  VariantLevel b;
  std::vector<VariantChange> changes;  // rows and columns of a's drawing
  bool sameRegion = true;  // the labels are made from these two when written (VariantLabels)
  VariantPlacement placement;
};

struct VariantResults {
  int32_t k = 0;
  std::vector<VariantRecord> pairs;     // by distance, then a's and b's reading order
  std::vector<VariantLevel> boundHits;  // levels whose query stopped at the bound
  size_t bound = 0;
};

class VariantSearch : public ReportSink {
 public:
  explicit VariantSearch(const RunOptions& options);

  void PhaseStarted(ScanPhase phase) override;
  void FileStarted(const FileReport& file) override;
  void LevelDone(const LevelReport& level) override;

  // Finds the pairs among the levels heard so far. Call once, after the named paths:
  // it lets the levels go once their pairs are found.
  VariantResults FindPairs();

 private:
  struct File {
    std::string path;
    bool reference = false;
  };

  // A level, by its place, as the results name it; on the calling thread only (it makes
  // the title).
  VariantLevel Named(const VariantPlace& place);

  RunOptions options_;
  ScanPhase phase_ = ScanPhase::kReference;
  VariantIndex index_;
  std::vector<File> files_;
  VariantPlaces places_;
  // The levels of reference files, and whether they all come before the others (as a
  // run reads them): then a level is of a reference file when its number is below.
  uint32_t referenceLevels_ = 0;
  bool referenceFirst_ = true;
  // The levels' titles end to end (titleStarts_[i] .. titleStarts_[i + 1] is title i;
  // title 0 is none), and those of levels named in the results, made when named.
  std::string titleText_;
  std::vector<size_t> titleStarts_{0, 0};
  std::deque<std::string> namedTitles_;
  std::unordered_map<uint32_t, const std::string*> named_;
};
