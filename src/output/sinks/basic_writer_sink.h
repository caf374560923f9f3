#pragma once

#include <memory>

#include "output/sinks/sink.h"

namespace pelko {

// A sink over a stream that is already open (standard output or the file named with -o).
// Shares ownership of the stream; Close closes it when it can be closed and never fails.
class BasicWriterSink : public Sink {
 public:
  explicit BasicWriterSink(std::shared_ptr<Writer> stream) : writer(std::move(stream)) {}

  Error Open() override { return Error(); }
  Result<size_t> Write(std::string_view bytes) override { return writer->Write(bytes); }
  // The close error of the stream is deliberately dropped: the results are written by then and
  // a failing close of standard output has nothing useful to say.
  Error Close() override;

 private:
  std::shared_ptr<Writer> writer;
};

std::unique_ptr<BasicWriterSink> NewBasicWriterSink(std::shared_ptr<Writer> writer);

}  // namespace pelko
