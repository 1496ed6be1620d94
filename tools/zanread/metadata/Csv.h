// Comma-separated values as RFC 4180 writes them: records end in CRLF, a
// field holding a comma, a double quote, CR or LF is quoted, and a double
// quote inside a quoted field is doubled. Bytes are written as they are.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace zanread {

void writeCsvField(std::ostream& out, const std::string& field);
void writeCsvRecord(std::ostream& out, const std::vector<std::string>& fields);

} // namespace zanread
