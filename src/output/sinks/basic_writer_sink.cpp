#include "output/sinks/basic_writer_sink.h"

namespace pelko {

Error BasicWriterSink::Close() {
  TryClose(writer);
  return Error();
}

std::unique_ptr<BasicWriterSink> NewBasicWriterSink(std::shared_ptr<Writer> writer) {
  return std::make_unique<BasicWriterSink>(std::move(writer));
}

}  // namespace pelko
