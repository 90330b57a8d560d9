// The headless check of an installed copy: the engine beside the program, the DuckDB
// library, and UTF-8 text surviving the way through the engine.
#pragma once

#include <QStringList>

namespace engine {

// `args`: what followed "--selftest" ([--log PATH] [LEFT RIGHT]). Writes its report to
// standard output (and the log file) and returns 0 when every step passed, else 1.
int selfTest(QStringList args);

}  // namespace engine
