#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/streams.h"
#include "output/progress/progress_bar.h"
#include "platform/handles.h"

namespace pelko {

// Draws its bars on `out` and redraws them in place: every drawing first erases the lines the
// previous one took on the screen (a line wider than the terminal counts once per screen line)
// with "ESC[0A ESC[2K CR" per line, then writes one line per bar. While started, a thread of its
// own draws 10 ms after starting and 10 ms after each drawing; Stop makes one last drawing and
// returns only after it. Write errors of the display are ignored. Thread-safe.
class ProgressDisplay {
 public:
  // `screen` is the file behind `out` whose terminal width counts wrapped lines; no file when
  // there is none (each line then counts once).
  ProgressDisplay(std::shared_ptr<Writer> out, FileHandle screen);
  ~ProgressDisplay();  // stops the redraw thread (with its last drawing) if it runs
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  std::shared_ptr<ProgressBar> AddBar(int total);
  // Starts the redraw thread; does nothing when it already runs.
  void Start();
  // Stops the redraw thread after one last drawing and waits for it. Does nothing when the
  // thread does not run.
  void Stop();
  // One drawing now. A display without bars writes nothing.
  void Draw();
  // Writes `line` (which ends in a line feed) where the bars are, then draws the bars below it,
  // so that messages scroll up above them.
  void PrintAbove(const std::string& line);

 private:
  void redrawLoop(const std::stop_token& stop);
  // Erases the last drawing and appends the bars to `text`; mu_ is held.
  void drawLocked(const std::string& above);

  const std::shared_ptr<Writer> out_;
  const FileHandle screen_;
  std::mutex mu_;  // guards bars_ and linesDrawn_, and orders drawings
  std::vector<std::shared_ptr<ProgressBar>> bars_;
  int linesDrawn_ = 0;
  std::condition_variable_any wake_;
  std::jthread redraw_;  // touched only by the owner's thread (Start, Stop, destructor)
};

}  // namespace pelko
