#pragma once

#include <string>
#include <vector>

namespace pelko {

// One output file that two or more distinct inputs of a run with one output per input write: the
// result written last replaces the others. Inputs are distinct when they are different files;
// the same file named twice (also as "./a" and "a", or through a link) is not a collision.
struct SharedOutput {
  std::string output;
  // The distinct inputs, each by its first name in the list, in list order.
  std::vector<std::string> inputs;
  // Every place in the list that writes `output`, with the number of its distinct input in
  // `inputs`.
  struct Member {
    size_t place;
    size_t input;
  };
  std::vector<Member> members;
};

// The outputs that distinct inputs share, in the list order of their first input. `outputs[i]`
// is the output of `inputs[i]` (cleaned paths, as OutputFileFor gives them). Only stats files.
std::vector<SharedOutput> FindSharedOutputs(const std::vector<std::string>& inputs,
                                            const std::vector<std::string>& outputs);

// "Warning: A and B both write OUTPUT; the later replaces the earlier." (with three or more
// inputs: "A, B and C all write OUTPUT; the last replaces the others."), with a line feed.
std::string SharedOutputWarning(const SharedOutput& shared);

}  // namespace pelko
