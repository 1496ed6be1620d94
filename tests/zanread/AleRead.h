// A strict reader of Avid Log Exchange files, written from the format's
// published description: sections Heading, Column and Data in that order,
// each introduced by a line holding only its name, a blank line between
// them; Heading lines KEY<TAB>VALUE; one Column line of tab-separated
// names; a Data line a clip with a value for every column.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace zanread_test {

struct AleFile
{
    std::map<std::string, std::string> heading;
    std::vector<std::string> columns;
    std::vector<std::map<std::string, std::string>> rows; // by column name
};

// Throws std::runtime_error naming the line that breaks the format.
AleFile parseAle(const std::string& text);

} // namespace zanread_test
