/*
 * Draws a counter and a fixed-width bar as plain text, from a count and a waiting flag that one
 * mutex guards, so that a drawn line shows both as of one moment.
 */
#include "output/progress/progress_bar.h"

#include <fmt/format.h>

namespace pelko {

std::string ProgressBarLine(int count, int total) {
  int completed = 0;
  if (total > 0) {
    completed = static_cast<int>(kBarWidth * ((static_cast<double>(count) / total * 100) / 100));
  }
  std::string bar(static_cast<size_t>(kBarWidth), '-');
  for (int i = 0; i < completed && i < kBarWidth; ++i) bar[static_cast<size_t>(i)] = '=';
  // The head replaces the last filled cell: 3 of 8 fills int(26.25) = 26 cells, index 25 becomes
  // '>', and 24 '=' stay once '[' covers index 0.
  if (completed > 0 && completed < kBarWidth) bar[static_cast<size_t>(completed - 1)] = '>';
  bar.front() = '[';
  bar.back() = ']';
  return fmt::format("Processing file [{}/{}] {}", count, total, bar);
}

void ProgressBar::Increment() {
  std::lock_guard<std::mutex> lock(mu_);
  if (count_ + 1 <= total_) ++count_;
}

int ProgressBar::Count() const {
  std::lock_guard<std::mutex> lock(mu_);
  return count_;
}

void ProgressBar::SetWaiting(bool waiting) {
  std::lock_guard<std::mutex> lock(mu_);
  waiting_ = waiting;
}

std::string ProgressBar::Line() const {
  std::lock_guard<std::mutex> lock(mu_);
  std::string line = ProgressBarLine(count_, total_);
  if (waiting_) line += kBarWaiting;
  return line;
}

}  // namespace pelko
