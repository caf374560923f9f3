#pragma once

#include <mutex>
#include <string>

namespace pelko {

// Settings that fix what the user sees.
inline constexpr int kBarWidth = 70;  // characters, both ends included

// "Processing file [count/total] " and the bar: "=" for the part done with ">" at its head, "-"
// for the rest, "[" and "]" at the ends. A total of 0 draws an empty bar.
std::string ProgressBarLine(int count, int total);
// What follows the bar while the run waits for free document slots.
inline constexpr const char* kBarWaiting = " (waiting for free document slots)";

// One bar of a ProgressDisplay: a total and a count that only goes up and never passes the
// total. Thread-safe: advanced by the thread handling results, read by the redraw thread.
class ProgressBar {
 public:
  explicit ProgressBar(int total) : total_(total) {}

  // Counts one more file, unless the count already reached the total.
  void Increment();
  int Count() const;
  // While waiting, the line says that the run waits for free document slots.
  void SetWaiting(bool waiting);
  // The bar's line for the count now.
  std::string Line() const;

 private:
  const int total_;
  mutable std::mutex mu_;
  int count_ = 0;         // guarded by mu_
  bool waiting_ = false;  // guarded by mu_
};

}  // namespace pelko
