#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pelko {

// One share of a run's inputs, for spreading one list over N runs (on N machines, say): share K
// takes the inputs whose place in the sorted list is K-1 modulo N, so the N shares together take
// every entry of the list exactly once, whichever runs take them and in whatever order.
struct Shard {
  int k = 1;
  int n = 1;
};

// The --shard value "K/N", both whole decimal numbers with 1 <= K <= N; nothing otherwise.
std::optional<Shard> ParseShard(const std::string& text);

// The inputs of `shard`, in sorted order (bytewise, so every machine sorts alike).
std::vector<std::string> ShareOf(std::vector<std::string> inputs, Shard shard);

}  // namespace pelko
