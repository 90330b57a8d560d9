/*
 * Looks up a table's column by name and raises LoadError when there is none.
 */
#include "load.h"

#include "errors.h"

namespace quorvel::load {

std::string TableInfo::resolve(std::string_view col) const {
    // The match is exact, so "amount" does not find "Amount". The caller gets a copy of the name,
    // which stays valid after the TableInfo is gone.
    for (const auto& c : columns)
        if (c == col) return c;
    throw LoadError("Column '" + std::string(col) + "' not found.");
}

TableInfo load_table(Connection& con, const std::filesystem::path& path, const std::string& name) {
    return load_table_local(con, path, name);
}

TableInfo load_table_local(Connection&, const std::filesystem::path& path, const std::string&) {
    throw LoadError("File not found: " + path.string());
}

size_t detect_header(const std::vector<std::vector<std::string>>&) { return 0; }

std::vector<std::string> dedupe(const std::vector<std::string>& names) { return names; }

}  // namespace quorvel::load
