#include "output/sinks/basic_writer_sink.h"

namespace pelko {

Error BasicWriterSink::Close() {
  // An -o file's last bytes can fail only at its close (a full disk over NFS, a quota).
  if (auto* closer = dynamic_cast<Closer*>(writer.get())) return closer->Close();
  return Error();
}

std::unique_ptr<BasicWriterSink> NewBasicWriterSink(std::shared_ptr<Writer> writer) {
  return std::make_unique<BasicWriterSink>(std::move(writer));
}

}  // namespace pelko
