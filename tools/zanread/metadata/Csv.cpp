/*
 * Joins fields into records, quoting a field only where its text could be taken for a separator or
 * a quote.
 */
#include "Csv.h"

namespace zanread {

void writeCsvField(std::ostream& out, const std::string& field)
{
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        out << field;
        return;
    }
    out << '"';
    // The field 5" comes out as "5""".
    for (char c : field) {
        if (c == '"') {
            out << '"';
        }
        out << c;
    }
    out << '"';
}

void writeCsvRecord(std::ostream& out, const std::vector<std::string>& fields)
{
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            out << ',';
        }
        writeCsvField(out, fields[i]);
    }
    out << "\r\n";
}

} // namespace zanread
