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

struct createClassifierArgs {
  std::string classifierName;
  std::string samplesArchiveFilename;
};

// `pelko create classifier NAME SAMPLES.zip`: creates the classifier and trains it. A failed
// training deletes the new classifier again, so no untrained one is left behind.
struct CreateClassifierCmd {
  std::shared_ptr<ClassifierCreator> Creator;
  std::shared_ptr<ClassifierDeleter> Deleter;
  std::shared_ptr<ClassifierTrainer> Trainer;
  std::string ClassifierName;
  // Opened by initFromArgs; Execute closes it on every way out.
  std::shared_ptr<FileStream> SamplesArchive;

  // Opens the archive before credentials are read: "failed to open samples archive '...': why".
  Error initFromArgs(const createClassifierArgs& args, const GlobalFlags& flags);
  // Returns the training error itself when training fails, whatever the clean-up delete gives.
  Error Execute(const Context& ctx);
};

void ConfigureCreateClassifierCmd(const Context& ctx, cli::Command& create, GlobalFlags& flags);

}  // namespace pelko
