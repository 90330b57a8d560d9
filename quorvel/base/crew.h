// Independent statements side by side, each on a connection of its own to one database.
// DuckDB runs a statement over a small table, or an ordered write, on one thread, so
// statements that need nothing from each other run at once; the tables they share are
// tables of the database, since a temporary table is seen by its own connection only.
#pragma once

#include <functional>
#include <vector>

#include "duck.h"

namespace quorvel {

class Crew {
  public:
    using Task = std::function<void(Connection&)>;
    // `size` (at least one) more connections to the database of `con`, each stopped at
    // the command's time limit.
    Crew(Connection& con, size_t size);
    // Runs every task on a connection of the crew, as many at once as there are
    // connections, and `meanwhile` on the calling thread; returns once all have ended.
    // When no thread can be started, the tasks run on the calling thread, one after the
    // other. After a failure no further task starts, and the first failure is thrown.
    void run(const std::vector<Task>& tasks, const std::function<void()>& meanwhile = {});

  private:
    std::vector<Connection> cons_;
};

}  // namespace quorvel
