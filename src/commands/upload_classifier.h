#pragma once

#include <memory>
#include <string>

#include "base/context.h"
#include "base/streams.h"
#include "cli/command.h"
#include "client/classifiers_client.h"
#include "config/global_flags.h"
#include "platform/file_stream.h"

namespace pelko {

struct uploadClassifierArgs {
  std::string name;
  std::string classifierFile;
};

// `pelko upload classifier NAME FILE.clf`: stores a classifier trained elsewhere.
struct UploadClassifierCmd {
  std::shared_ptr<ClassifierUploader> Uploader;
  std::string ClassifierName;
  // Opened by initFromArgs; Execute closes it.
  std::shared_ptr<FileStream> ClassifierContents;

  // Any failure to open the file reads "the file '...' could not be found".
  Error initFromArgs(const uploadClassifierArgs& args, const GlobalFlags& flags);
  Error Execute(const Context& ctx);
};

void ConfigureUploadClassifierCommand(const Context& ctx, cli::Command& upload, GlobalFlags& flags);

}  // namespace pelko
