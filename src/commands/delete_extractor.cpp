/*
 * Deletes one extractor by name, in two stages that the action runs in order. initFromArgs stores
 * the name and obtains the client, and Execute looks the name up in a fresh listing before it
 * sends the deletion. An error from either stage ends the action and is returned through
 * ExecuteWithMessage.
 */
#include "commands/delete_extractor.h"

#include "commands/credentials.h"
#include "commands/execute.h"

namespace pelko {

Error DeleteExtractorCmd::initFromArgs(const deleteExtractorArgs& args, const GlobalFlags& flags) {
  ExtractorName = args.extractorName;
  auto api = initApiClient(flags);
  if (!api.ok()) return api.error();
  Client = api->Extractors;
  return Error();
}

Error DeleteExtractorCmd::Execute(const Context& ctx) {
  auto extractors = Client->GetAll(ctx);
  if (!extractors.ok()) return extractors.error();
  // The match is exact, so "Foo" is refused when the account holds only "foo".
  if (!extractors->Contains(ExtractorName)) {
    return Error::New("there is no extractor named '" + ExtractorName + "'");
  }
  return Client->Delete(ctx, ExtractorName);
}

void ConfigureDeleteExtractorCmd(const Context& ctx, cli::Command& del, GlobalFlags& flags) {
  auto args = std::make_shared<deleteExtractorArgs>();
  auto cmd = std::make_shared<DeleteExtractorCmd>();
  cli::Command& node = del.AddCommand("extractor", "Delete pelko extractor.");
  node.Arg("name", "The name of the extractor to delete.").Required().Bind(&args->extractorName);
  // flags is captured by reference and read when the action runs, so it has to live at least that
  // long.
  node.Action([ctx, args, cmd, &flags] {
    return ExecuteWithMessage("Deleting extractor '" + args->extractorName + "'... ", [&] {
      if (Error err = cmd->initFromArgs(*args, flags)) return err;
      return cmd->Execute(ctx);
    });
  });
}

}  // namespace pelko
