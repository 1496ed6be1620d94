/*
 * Reads the whole text in one forward pass: it is split into lines first, then one index moves
 * through the three sections in order. The first line that does not fit ends the parse with an
 * exception, so a caller gets a complete file or none.
 */
#include "AleRead.h"

#include <sstream>
#include <stdexcept>

namespace zanread_test {
namespace {

// Empty fields are kept, so a tab at the end of a line still adds a value: "a", two tabs and "b"
// give three fields, the middle one empty.
std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> values;
    std::size_t at = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', at);
        values.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos) {
            return values;
        }
        at = tab + 1;
    }
}

} // namespace

AleFile parseAle(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // std::getline leaves the carriage return of a CRLF ending, and "Heading" with one behind
        // it would not match its section name.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    // It throws on every call, so the code after a failed check may index lines without testing
    // again. The index counts from 0, the message from 1.
    const auto fail = [&](std::size_t index, const std::string& why) {
        throw std::runtime_error("line " + std::to_string(index + 1) + ": " + why);
    };
    AleFile ale;
    std::size_t i = 0;
    const auto expectSection = [&](const char* name) {
        if (i >= lines.size() || lines[i] != name) {
            fail(i, std::string("expected the section ") + name);
        }
        ++i;
    };
    expectSection("Heading");
    for (; i < lines.size() && !lines[i].empty(); ++i) {
        const std::vector<std::string> pair = fields(lines[i]);
        if (pair.size() != 2 || pair[0].empty()) {
            fail(i, "a heading line is KEY<TAB>VALUE");
        }
        ale.heading[pair[0]] = pair[1];
    }
    if (i >= lines.size() || !lines[i].empty()) {
        fail(i, "a blank line ends the heading");
    }
    ++i;
    expectSection("Column");
    if (i >= lines.size() || lines[i].empty()) {
        fail(i, "the column names are missing");
    }
    ale.columns = fields(lines[i++]);
    if (i >= lines.size() || !lines[i].empty()) {
        fail(i, "a blank line ends the columns");
    }
    ++i;
    expectSection("Data");
    for (; i < lines.size(); ++i) {
        if (lines[i].empty()) {
            // One empty last line is accepted; an empty line with anything after it is refused.
            if (i + 1 == lines.size()) {
                break;
            }
            fail(i, "a blank line inside the data");
        }
        const std::vector<std::string> values = fields(lines[i]);
        if (values.size() != ale.columns.size()) {
            fail(i, std::to_string(values.size()) + " values for " +
                        std::to_string(ale.columns.size()) + " columns");
        }
        std::map<std::string, std::string> row;
        for (std::size_t c = 0; c < values.size(); ++c) {
            row[ale.columns[c]] = values[c];
        }
        ale.rows.push_back(std::move(row));
    }
    return ale;
}

} // namespace zanread_test
