/*
 * Deletes one classifier by name. The action builds the API client through initFromArgs, then
 * Execute lists the account's classifiers and sends the deletion only when the name is among them.
 * initFromArgs has to succeed first, since Execute calls through the Client it sets.
 */
#include "commands/delete_classifier.h"

#include "commands/credentials.h"
#include "commands/execute.h"

namespace pelko {

Error DeleteClassifierCmd::initFromArgs(const deleteClassifierArgs& args,
                                        const GlobalFlags& flags) {
  ClassifierName = args.classifierName;
  auto api = initApiClient(flags);
  if (!api.ok()) return api.error();
  Client = api->Classifiers;
  return Error();
}

Error DeleteClassifierCmd::Execute(const Context& ctx) {
  auto classifiers = Client->GetAll(ctx);
  if (!classifiers.ok()) return classifiers.error();
  if (!classifiers->Contains(ClassifierName)) {
    return Error::New("there is no classifier named '" + ClassifierName + "'");
  }
  return Client->Delete(ctx, ClassifierName);
}

void ConfigureDeleteClassifierCmd(const Context& ctx, cli::Command& del, GlobalFlags& flags) {
  auto args = std::make_shared<deleteClassifierArgs>();
  auto cmd = std::make_shared<DeleteClassifierCmd>();
  cli::Command& node = del.AddCommand("classifier", "Delete pelko classifier.");
  node.Arg("name", "The name of the classifier to delete.").Required().Bind(&args->classifierName);
  // The shared pointers keep the bound argument and the command alive with the action. flags is
  // held by reference, so it must outlive the action.
  node.Action([ctx, args, cmd, &flags] {
    return ExecuteWithMessage("Deleting classifier '" + args->classifierName + "'... ", [&] {
      if (Error err = cmd->initFromArgs(*args, flags)) return err;
      return cmd->Execute(ctx);
    });
  });
}

}  // namespace pelko
