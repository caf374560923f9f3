#pragma once

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "cli/command.h"
#include "client/document.h"
#include "config/global_flags.h"

namespace pelko {

struct createDocumentArgs {
  std::vector<std::string> documentPaths;
};

// `pelko create document PATTERN...`: stores each matching file as a document, one after the
// other, and prints a table of what the service stored. The first failure ends the run without
// a table; documents stored before it stay stored.
struct CreateDocumentCmd {
  std::shared_ptr<DocumentCreator> Creator;
  std::vector<std::string> DocumentPaths;

  // Builds the client, then expands the patterns; an expansion error comes back unchanged.
  Error initFromArgs(const createDocumentArgs& args, const GlobalFlags& flags);
  // Prints the table on `out` once every file is stored.
  Error Execute(const Context& ctx, std::ostream& out = std::cout);
  // Stores one file; the file is closed whatever happens.
  Result<Document> createFromFile(const Context& ctx, const std::string& path);
};

// `path` as the table shows it: whole up to 40 bytes, else "..." and its last 37 bytes.
std::string ShortenDocumentPath(const std::string& path);

void ConfigureCreateDocumentCmd(const Context& ctx, cli::Command& create, GlobalFlags& flags);

}  // namespace pelko
