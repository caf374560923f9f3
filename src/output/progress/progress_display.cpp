/*
 * Redraws a group of bars in place, from a timed thread and from direct calls that share one mutex
 * and one count of screen lines to erase. Both ways in lead to drawLocked, which sends the
 * erasures, an optional message and the bars as a single write. The bars are shared with their
 * callers, who may change them between drawings.
 */
#include "output/progress/progress_display.h"

#include <chrono>

#include "base/text_width.h"
#include "platform/terminal.h"

namespace pelko {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(10);
constexpr std::string_view kEraseLine = "\x1b[0A\x1b[2K\r";

int screenLines(const std::string& line, int columns) {
  int width = DisplayWidth(line);
  if (columns <= 0 || width <= columns) return 1;
  // Rounds up: 100 columns of text on an 80-column terminal give (100 + 79) / 80 = 2 lines.
  return (width + columns - 1) / columns;
}

}  // namespace

ProgressDisplay::ProgressDisplay(std::shared_ptr<Writer> out, FileHandle screen)
    : out_(std::move(out)), screen_(screen) {}

ProgressDisplay::~ProgressDisplay() { Stop(); }

std::shared_ptr<ProgressBar> ProgressDisplay::AddBar(int total) {
  auto bar = std::make_shared<ProgressBar>(total);
  std::lock_guard<std::mutex> lock(mu_);
  bars_.push_back(bar);
  return bar;
}

void ProgressDisplay::Start() {
  if (redraw_.joinable()) return;
  redraw_ = std::jthread([this](const std::stop_token& stop) { redrawLoop(stop); });
}

void ProgressDisplay::Stop() {
  if (!redraw_.joinable()) return;
  redraw_.request_stop();
  redraw_.join();
}

void ProgressDisplay::redrawLoop(const std::stop_token& stop) {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mu_);
      // The predicate is never true, so only the interval or a stop request ends the wait; the end
      // of the block then frees mu_, which Draw locks again.
      wake_.wait_for(lock, stop, kRedrawInterval, [] { return false; });
    }
    // Read before drawing: a drawing that began before the stop request may miss the last
    // count, so the final one must start after the request.
    const bool last = stop.stop_requested();
    Draw();
    if (last) return;
  }
}

void ProgressDisplay::Draw() {
  std::lock_guard<std::mutex> lock(mu_);
  if (bars_.empty()) return;
  drawLocked("");
}

void ProgressDisplay::PrintAbove(const std::string& line) {
  std::lock_guard<std::mutex> lock(mu_);
  if (bars_.empty()) {
    (void)out_->Write(line);
    return;
  }
  drawLocked(line);
}

void ProgressDisplay::drawLocked(const std::string& above) {
  const int columns = screen_.valid() ? TerminalWidth(screen_).value_or(0) : 0;
  std::string text;
  for (int i = 0; i < linesDrawn_; ++i) text += kEraseLine;
  // The message is left out of the new line count, so the next drawing does not erase it.
  text += above;
  linesDrawn_ = 0;
  for (const auto& bar : bars_) {
    std::string line = bar->Line();
    linesDrawn_ += screenLines(line, columns);
    text += line;
    text += '\n';
  }
  (void)out_->Write(text);  // nobody to tell: the display is best effort
}

}  // namespace pelko
