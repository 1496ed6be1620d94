/*
 * Judges figures against their targets and writes them out, as an aligned text table for people
 * and as a JSON object for programs. A figure without a value passes through both: the table shows
 * it as skipped and the JSON as null. The table goes to a stream the caller supplies, while
 * writeJson creates its own file and throws if that fails.
 */
#include "Summary.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <stdexcept>

namespace rozbench {

bool Figure::met() const
{
    // An unmeasured figure is never met, even one without a goal; a measured one without a goal
    // counts as met.
    if (!value) {
        return false;
    }
    switch (goal) {
    case Goal::AtMost:
        return *value <= target;
    case Goal::AtLeast:
        return *value >= target;
    case Goal::None:
        break;
    }
    return true;
}

std::string formatSeconds(double seconds)
{
    struct Unit
    {
        double scale;
        const char* name;
    };
    static const Unit units[] = {{1, "s"}, {1e-3, "ms"}, {1e-6, "us"}, {1e-9, "ns"}};
    std::ostringstream text;
    text << std::fixed << std::setprecision(2);
    for (const Unit& unit : units) {
        // Units run from largest to smallest and the first that fits wins: 0.00025 s prints as
        // "250.00 us". Nanoseconds take whatever is left, so zero prints as "0.00 ns".
        if (seconds >= unit.scale || unit.scale == 1e-9) {
            text << seconds / unit.scale << ' ' << unit.name;
            break;
        }
    }
    return text.str();
}

namespace {

std::string formatValue(const Figure& f)
{
    if (!f.value) {
        return "skipped";
    }
    std::ostringstream text;
    // Without std::fixed the precision counts significant digits, so 59.943 prints as "59.94". The
    // comparison in met() uses the unrounded value.
    text << std::setprecision(4) << *f.value;
    return text.str();
}

std::string formatTarget(const Figure& f)
{
    if (f.goal == Goal::None) {
        return "-";
    }
    std::ostringstream text;
    text << (f.goal == Goal::AtMost ? "<= " : ">= ") << std::setprecision(4) << f.target;
    return text.str();
}

std::string formatSide(const std::optional<Side>& side)
{
    return side ? side->what + " " + formatSeconds(side->seconds) : "-";
}

} // namespace

void printTable(std::ostream& out, const std::vector<Figure>& figures, unsigned cores)
{
    const char* const headings[] = {"figure", "value", "target", "met", "A", "B", "note"};
    std::vector<std::vector<std::string>> rows;
    // The headings are a row like the others, so they count towards the column widths too.
    rows.emplace_back(std::begin(headings), std::end(headings));
    for (const Figure& f : figures) {
        rows.push_back({f.name, formatValue(f), formatTarget(f),
                        f.goal == Goal::None ? "-" : (f.met() ? "yes" : "NO"), formatSide(f.a),
                        formatSide(f.b), f.note});
    }
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows) {
        // The last column, the note, keeps width 0, so a long note does not pad every other line
        // with blanks.
        for (std::size_t i = 0; i + 1 < row.size(); ++i) {
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    out << "Machine: " << cores << " cores\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t i = 0; i < rows[r].size(); ++i) {
            out << std::left << std::setw(static_cast<int>(widths[i])) << rows[r][i]
                << (i + 1 < rows[r].size() ? "  " : "");
        }
        out << '\n';
    }
    out << std::flush;
}

void writeJson(const std::string& path, const std::vector<Figure>& figures, unsigned cores)
{
    nlohmann::ordered_json summary;
    for (const Figure& f : figures) {
        // An empty value is written as null, which keeps the key in place. ordered_json keeps the
        // order of insertion, so the figures stay in the order given and cores follows them.
        summary[f.name] = f.value ? nlohmann::ordered_json(*f.value) : nlohmann::ordered_json();
    }
    summary["cores"] = cores;
    const std::filesystem::path file(path);
    // A bare file name has no parent path, and so no directory to create.
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path());
    }
    std::ofstream out(path);
    out << summary.dump(2) << '\n';
    // One check covers both cases, because writing to a stream that failed to open also leaves it
    // in a failed state.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace rozbench
