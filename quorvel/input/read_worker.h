// The child's side of a read: the engine started again with "--read-worker" reads one
// file under the limits its parent sends and streams the table back.
#pragma once

namespace quorvel::isolate {

// The first argument that makes the engine a read worker.
constexpr const char* WORKER_FLAG = "--read-worker";

// The worker's whole life, entered when the first argument is "--read-worker".
int worker_main();

}  // namespace quorvel::isolate
