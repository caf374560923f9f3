#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "base/result.h"
#include "base/streams.h"
#include "client/processing_result.h"

namespace pelko {

// A byte stream that results are written into, opened explicitly before the first write.
// Abstract because a results writer does not care whether bytes go to an already open stream
// (BasicWriterSink) or to a file made for one input (ExtensionSwappingFileSink). Used from one
// thread at a time.
class Sink : public WriteCloser {
 public:
  Sink() = default;
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  virtual Error Open() = 0;
  // Takes `result` as the sink's whole content, instead of Open and the formatter's writes, when
  // it already is that (a result that arrived straight into the sink's own file); Close then
  // finishes it. False, and nothing done, otherwise: the default.
  virtual bool TakeWhole(const ProcessingResult& result) {
    (void)result;
    return false;
  }
};

struct SinkParams {
  // The input file whose result the sink will receive.
  std::string InputFilename;
};

// Makes the sink for one input's result. Abstract so a results writer can make one output per
// input; the real one is ExtensionSwappingFileWriterFactory.
class SinkFactory {
 public:
  SinkFactory() = default;
  SinkFactory(const SinkFactory&) = delete;
  SinkFactory& operator=(const SinkFactory&) = delete;
  virtual ~SinkFactory() = default;

  // The caller owns the sink.
  virtual Result<std::unique_ptr<pelko::Sink>> Sink(const SinkParams& params) = 0;
};

}  // namespace pelko
