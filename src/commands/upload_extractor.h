#pragma once

#include <memory>
#include <string>

#include "base/context.h"
#include "base/streams.h"
#include "cli/command.h"
#include "client/extractors_client.h"
#include "config/global_flags.h"
#include "platform/file_stream.h"

namespace pelko {

struct uploadExtractorArgs {
  std::string extractorName;
  std::string extractorFile;
};

// `pelko upload extractor NAME FILE`: stores an extractor configuration made elsewhere, its
// bytes sent as they are. A rejection comes back unchanged, not as a report by module.
struct UploadExtractorCmd {
  std::shared_ptr<pelko::ExtractorCreator> ExtractorCreator;
  std::string ExtractorName;
  // Opened by initFromArgs; Execute closes it.
  std::shared_ptr<FileStream> ExtractorContent;

  // Any failure to open the file reads "the file '...' could not be found".
  Error initFromArgs(const uploadExtractorArgs& args, const GlobalFlags& flags);
  Error Execute(const Context& ctx);
};

void ConfigureUploadExtractorCommand(const Context& ctx, cli::Command& upload, GlobalFlags& flags);

}  // namespace pelko
