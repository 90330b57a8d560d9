// Progress of long work, for the person at a terminal and for the desktop's busy dialog.
// With --json each step is one event line on stdout,
//   {"event": "progress", "phase": P, "done": D, "total": T}   (and "file" for a file)
// and on a terminal one line on stderr that overwrites itself and is blanked at the end
// of each phase; otherwise nothing. A
// phase reports where it starts, every few percent as it goes and where it ends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "duck.h"

namespace quorvel::progress {

enum class Mode { off, json, terminal };

// Fixed once by the command line before a command runs.
void set_mode(Mode mode);
Mode mode();

// One phase of a command ("loading", "preparing", "pairing", "name_matching", "review",
// "writing"), optionally about one file. While it lives a thread asks `poll` every
// quarter second for (done, total) and reports a change of two percent or more.
class Phase {
  public:
    using Poll = std::function<std::optional<std::pair<int64_t, int64_t>>()>;
    Phase(std::string name, std::optional<std::string> file, Poll poll);
    // A phase of DuckDB queries on `con`: its query progress, in percent.
    Phase(std::string name, Connection& con, std::optional<std::string> file = std::nullopt);
    ~Phase();
    Phase(const Phase&) = delete;
    Phase& operator=(const Phase&) = delete;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace quorvel::progress
