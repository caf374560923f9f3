#pragma once

#include <memory>

#include "output/sinks/sink.h"

namespace pelko {

// A sink over a stream that is already open (standard output or the file named with -o).
// Shares ownership of the stream; Close closes it when it can be closed.
class BasicWriterSink : public Sink {
 public:
  explicit BasicWriterSink(std::shared_ptr<Writer> stream) : writer(std::move(stream)) {}

  Error Open() override { return Error(); }
  Result<size_t> Write(std::string_view bytes) override { return writer->Write(bytes); }
  // The stream's close error: the results are not safely written until the close succeeds.
  Error Close() override;

 private:
  std::shared_ptr<Writer> writer;
};

std::unique_ptr<BasicWriterSink> NewBasicWriterSink(std::shared_ptr<Writer> writer);

}  // namespace pelko
