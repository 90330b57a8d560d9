// The delimiter sniffer shared by every reader of delimited text: the engine's CSV loading
// and the text saved as .xls that this library reads.
#pragma once

#include <string>
#include <vector>

namespace tessary {

// The delimiter among ",", ";", tab and "|" of these lines (UTF-8): by the delimiters
// beside quoted fields first, then by how consistently each candidate occurs on every
// line, else the most frequent candidate (ties to the earlier of ",", ";", tab, "|").
char sniff_delimiter(const std::vector<std::string>& lines);

}  // namespace tessary
