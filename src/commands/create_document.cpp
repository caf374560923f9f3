#include "commands/create_document.h"

#include "base/streams.h"
#include "commands/credentials.h"
#include "commands/open_reason.h"
#include "files/glob.h"
#include "output/table.h"
#include "platform/file_stream.h"

namespace pelko {

Error CreateDocumentCmd::initFromArgs(const createDocumentArgs& args, const GlobalFlags& flags) {
  auto api = initApiClient(flags);
  if (!api.ok()) return api.error();
  Creator = api->Documents;
  auto paths = GlobMany(args.documentPaths);
  if (!paths.ok()) return paths.error();
  DocumentPaths = std::move(*paths);
  return Error();
}

Result<Document> CreateDocumentCmd::createFromFile(const Context& ctx, const std::string& path) {
  auto file = OpenForReading(path);
  if (!file.ok()) {
    return Error::New("unable to create document from file '" + path +
                      "': " + OpenFailureReason(file.error(), path));
  }
  auto document = Creator->Create(ctx, *file);
  // Closed before the result is examined, so that a refused document does not leave its file open.
  TryClose(*file);
  if (!document.ok()) {
    return Error::Wrap(document.error(), "unable to create document from file '" + path + "'");
  }
  return document;
}

Error CreateDocumentCmd::Execute(const Context& ctx, std::ostream& out) {
  Table table = NewTable(out, {"File", "ID", "Size", "Type", "SHA256"});
  for (const std::string& path : DocumentPaths) {
    auto document = createFromFile(ctx, path);
    // Leaving here skips Render, so the rows gathered so far are dropped.
    if (!document.ok()) return document.error();
    table.Append({ShortenDocumentPath(path), document->Id, std::to_string(document->Size),
                  document->FileType, document->Sha256});
  }
  table.Render();
  return Error();
}

std::string ShortenDocumentPath(const std::string& path) {
  constexpr size_t kShown = 40;
  if (path.size() <= kShown) return path;
  // The three dots count towards the limit: a path of 50 bytes loses its first 13 and keeps 37,
  // giving 40 in all. The end is kept because it holds the file name.
  return "..." + path.substr(path.size() - (kShown - 3));
}

void ConfigureCreateDocumentCmd(const Context& ctx, cli::Command& create, GlobalFlags& flags) {
  auto args = std::make_shared<createDocumentArgs>();
  auto cmd = std::make_shared<CreateDocumentCmd>();
  cli::Command& node =
      create.AddCommand("document", "Create one or more pelko documents from files.")
          .Alias("documents");
  node.Arg("files", "The file(s) to create documents from.").Required().Bind(&args->documentPaths);
  node.Action([ctx, args, cmd, &flags] {
    // Counted on the arguments as typed, before their patterns are expanded.
    std::cerr << (args->documentPaths.size() == 1 ? "Creating document...\n"
                                                  : "Creating documents... \n")
              << std::flush;
    if (Error err = cmd->initFromArgs(*args, flags)) return err;
    return cmd->Execute(ctx);
  });
}

}  // namespace pelko
