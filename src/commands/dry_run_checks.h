#pragma once

#include <string>
#include <vector>

namespace pelko {

// What a dry run looks at besides the plan: the files a real run would read and the places it
// would write, so that a dry run that passes means the run can start.
struct DryRunTargets {
  std::vector<std::string> inputs;  // every input the run would process
  std::vector<std::string> listed;  // those of them named by --from-list
  // The files the run would write into directories it creates (with --output-dir) or that
  // exist already (beside the inputs).
  std::vector<std::string> outputs;
  bool outputsMakeDirectories = false;
  // Files written into directories that must exist: the -o file and the reports.
  std::vector<std::string> files;
  std::string outputDir;  // --output-dir, empty without
};

// One line per problem, in a stable order: an --output-dir blocked by a file, an output
// directory that cannot be created or written, a file whose directory is missing or closed, an
// output that is a directory, a name from --from-list that does not exist or is not a regular
// file, an input that is a directory. Only stats files and asks for access rights.
std::vector<std::string> DryRunProblems(const DryRunTargets& targets);

}  // namespace pelko
