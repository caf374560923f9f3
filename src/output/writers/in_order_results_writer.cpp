/*
 * Passes results on in input order although they may arrive in another. With inputs a, b, c, a
 * result for b is held until a is written or skipped; then both places are passed in one flush.
 */
#include "output/writers/in_order_results_writer.h"

namespace pelko {

InOrderResultsWriter::InOrderResultsWriter(std::unique_ptr<ResultsWriter> inner,
                                           const std::vector<std::string>& inputs)
    : inner_(std::move(inner)), inputs_(inputs), places_(inputs.size()) {
  for (size_t i = 0; i < inputs.size(); ++i) openPlaces_[inputs[i]].push_back(i);
}

// A name listed twice has two places, handed out earliest first. Once they are used up, the name
// is treated as unlisted.
std::optional<size_t> InOrderResultsWriter::takePlace(const std::string& fileName) {
  auto it = openPlaces_.find(fileName);
  if (it == openPlaces_.end() || it->second.empty()) return std::nullopt;
  size_t place = it->second.front();
  it->second.pop_front();
  places_[place].done = true;
  return place;
}

Error InOrderResultsWriter::WriteResult(const std::string& fileName,
                                        const ProcessingResult& result) {
  std::optional<size_t> place = takePlace(fileName);
  if (!place) return inner_->WriteResult(fileName, result);  // not in the list: nothing to wait for
  places_[*place].result = result;
  return flush();
}

Error InOrderResultsWriter::Skip(const std::string& fileName) {
  if (takePlace(fileName)) return flush();
  return writeErr_;
}

Error InOrderResultsWriter::flush() {
  // Stops at the first place still open. A skipped place is done without a result and is stepped
  // over; a write error is kept and ends all further flushing.
  while (!writeErr_ && next_ < places_.size() && places_[next_].done) {
    Place& place = places_[next_];
    if (place.result) {
      writeErr_ = inner_->WriteResult(inputs_[next_], *place.result);
      place.result.reset();  // the memory goes as soon as it is written
      if (writeErr_) break;
    }
    ++next_;
  }
  return writeErr_;
}

Error InOrderResultsWriter::Finish() { return inner_->Finish(); }

}  // namespace pelko
