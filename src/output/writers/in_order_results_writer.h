#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "output/writers/results_writer.h"

namespace pelko {

// Writes results in the order of the run's list of inputs rather than as they arrive: a result
// waits in memory until every earlier input has been written or skipped. An input named twice
// takes its places in turn. Results still waiting at Finish (their earlier inputs never ended)
// are dropped, and PlacesPassedOn tells which. Owns the writer below; same threading as any
// ResultsWriter.
class InOrderResultsWriter : public ResultsWriter {
 public:
  InOrderResultsWriter(std::unique_ptr<ResultsWriter> inner,
                       const std::vector<std::string>& inputs);

  Error Start() override { return inner_->Start(); }
  Error Finish() override;
  Error WriteResult(const std::string& fileName, const ProcessingResult& result) override;
  Error Skip(const std::string& fileName) override;

  // How many places, from the first on, have been passed on to the writer below: a result at a
  // later place was never written (the run stopped before its turn, or its write failed).
  size_t PlacesPassedOn() const { return next_; }

 private:
  // The earliest place of `fileName` that has no outcome yet, or none.
  std::optional<size_t> takePlace(const std::string& fileName);
  // Writes every result from the first place without an outcome on; the first write error is kept
  // and returned from then on.
  Error flush();

  struct Place {
    bool done = false;
    std::optional<ProcessingResult> result;  // none: skipped
  };
  std::unique_ptr<ResultsWriter> inner_;
  std::vector<std::string> inputs_;
  std::map<std::string, std::deque<size_t>> openPlaces_;
  std::vector<Place> places_;
  size_t next_ = 0;
  Error writeErr_;
};

}  // namespace pelko
