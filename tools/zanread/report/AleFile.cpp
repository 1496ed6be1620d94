/*
 * Writes report rows as an ALE text: the heading is worked out from all the rows, then the column
 * names and each row's values go through the same line writer, so names and values line up as long
 * as both come in the order of reportColumns.
 */
#include "AleFile.h"

#include <algorithm>

namespace zanread {
namespace {

// Tabs and line breaks would otherwise split one value into several fields or lines.
std::string field(std::string value)
{
    std::replace_if(
        value.begin(), value.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; },
        ' ');
    return value;
}

void writeLine(std::ostream& out, const std::vector<std::string>& values)
{
    // The tab goes before each value but the first, so an empty value keeps its place: A, nothing,
    // B gives two tabs between A and B.
    for (std::size_t i = 0; i < values.size(); ++i) {
        out << (i == 0 ? "" : "\t") << field(values[i]);
    }
    out << '\n';
}

// HD's rasters by the name the heading gives them; any other (DCI 2K's
// 2048x1080 among them) is CUSTOM.
struct VideoFormat
{
    int width;
    int height;
    const char* name;
};
const VideoFormat kVideoFormats[] = {{1920, 1080, "1080"}, {1280, 720, "720"}};

std::string videoFormat(const std::vector<ReportRow>& rows)
{
    for (const VideoFormat& format : kVideoFormats) {
        // all_of is true for no rows at all, so without the first test an empty report would be
        // called 1080.
        const bool every =
            !rows.empty() && std::all_of(rows.begin(), rows.end(), [&](const ReportRow& row) {
                return row.width == format.width && row.height == format.height;
            });
        if (every) {
            return format.name;
        }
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
