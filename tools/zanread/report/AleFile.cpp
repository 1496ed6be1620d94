#include "AleFile.h"

#include <algorithm>

namespace zanread {
namespace {

std::string field(std::string value)
{
    std::replace_if(
        value.begin(), value.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; },
        ' ');
    return value;
}

void writeLine(std::ostream& out, const std::vector<std::string>& values)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        out << (i == 0 ? "" : "\t") << field(values[i]);
    }
    out << '\n';
}

std::string videoFormat(const std::vector<ReportRow>& rows)
{
    const int height = rows.empty() ? 0 : rows.front().height;
    const bool same = std::all_of(rows.begin(), rows.end(),
                                  [&](const ReportRow& row) { return row.height == height; });
    if (same && (height == 1080 || height == 720)) {
        return std::to_string(height);
    }
    return "CUSTOM";
}

} // namespace

void writeAle(std::ostream& out, const std::vector<ReportRow>& rows)
{
    out << "Heading\n"
        << "FIELD_DELIM\tTABS\n"
        << "VIDEO_FORMAT\t" << videoFormat(rows) << '\n'
        << "AUDIO_FORMAT\t48khz\n";
    if (!rows.empty()) {
        out << "FPS\t" << rows.front().fps << '\n';
    }
    out << "\nColumn\n";
    writeLine(out, reportColumns());
    out << "\nData\n";
    for (const ReportRow& row : rows) {
        writeLine(out, row.values);
    }
}

} // namespace zanread
