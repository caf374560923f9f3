/*
 * Lists a name only after the writer below reports success; a name written twice is listed twice.
 */
#include "output/writers/recording_results_writer.h"

namespace pelko {

Error RecordingResultsWriter::WriteResult(const std::string& fileName,
                                          const ProcessingResult& result) {
  Error err = inner_->WriteResult(fileName, result);
  if (!err) written_.push_back(fileName);
  return err;
}

}  // namespace pelko
