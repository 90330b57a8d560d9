// The piles as Parquet, written by DuckDB.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "decimal.h"
#include "errors.h"
#include "export_formats.h"

namespace quorvel::exporter {

namespace fs = std::filesystem;

// Writes a whole pile as one Parquet file with a single DuckDB COPY; texts and headers go out as
// they are, without the formula quote the CSV writer adds.
void write_parquet(Connection& con, const std::string& view, const fs::path& path) {
    con.exec("COPY " + q(view) + " TO " + lit(path.string()) + " (FORMAT parquet)");
}

}  // namespace quorvel::exporter
