// A strict RFC 4180 reader, for checking what zanread writes: records end
// in CRLF, quoted fields may hold commas, quotes (doubled) and line breaks,
// anything else is refused.
#pragma once

#include <string>
#include <vector>

namespace zanread_test {

using CsvRecords = std::vector<std::vector<std::string>>;

// Throws std::runtime_error saying where the text breaks the rules.
CsvRecords parseCsv(const std::string& text);

} // namespace zanread_test
