/*
 * Sorts attributes into clip items and frame items by the prefix of their names, and writes the
 * resulting table in three forms. The caller fills clip and frames first, then calls
 * collectColumns. The CSV and JSON writers need those columns to line up the items of frames that
 * do not all carry the same ones, while writeText prints each frame's own items and does not use
 * them.
 */
#include "MetadataTable.h"

#include "Csv.h"

#include <unordered_map>
#include <unordered_set>

namespace zanread {
namespace {

constexpr const char* kFramePrefix = "RED/frame/";
constexpr const char* kDecodePrefix = "RED/Decode/";

// Searching backwards from position 0 can match only at the start, so the rest of the text is not
// scanned.
bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// The frame's value of each column, empty where it has none.
std::vector<const std::string*> cellsOf(const FrameLabels& row,
                                        const std::vector<std::string>& columns)
{
    // The keys and the returned pointers refer to strings inside row, so the result is valid only
    // while row is alive and unchanged.
    std::unordered_map<std::string_view, const std::string*> byName;
    for (const auto& [name, value] : row.items) {
        byName[name] = &value; // a name given twice keeps its last value
    }
    std::vector<const std::string*> cells;
    cells.reserve(columns.size());
    for (const std::string& column : columns) {
        const auto found = byName.find(column);
        cells.push_back(found == byName.end() ? nullptr : found->second);
    }
    return cells;
}

} // namespace

NamedTexts MetadataTable::clipItemsOf(const ZanFB::FrameBuffer& proxy)
{
    NamedTexts items;
    for (const auto& attribute : proxy.attributes()) {
        const std::string& name = attribute->name();
        if (!startsWith(name, kFramePrefix) && !startsWith(name, kDecodePrefix)) {
            items.emplace_back(name, attribute->valueAsString());
        }
    }
    return items;
}

FrameLabels MetadataTable::labelsOf(int frame, const ZanFB::FrameBuffer& decoded)
{
    FrameLabels labels;
    labels.frame = frame;
    labels.identifier = decoded.identifier();
    for (const auto& attribute : decoded.attributes()) {
        if (startsWith(attribute->name(), kFramePrefix)) {
            labels.items.emplace_back(attribute->name(), attribute->valueAsString());
        }
    }
    return labels;
}

// Clears first, so it can be called again after the frames change. If one frame has items A and B
// and the next has B and C, the columns are A, B, C.
void MetadataTable::collectColumns()
{
    columns.clear();
    std::unordered_set<std::string> seen;
    for (const FrameLabels& row : frames) {
        for (const auto& item : row.items) {
            if (seen.insert(item.first).second) {
                columns.push_back(item.first);
            }
        }
    }
}

void MetadataTable::writeCsv(std::ostream& out) const
{
    for (const auto& [name, value] : clip) {
        writeCsvRecord(out, {name, value});
    }
    out << "\r\n";
    std::vector<std::string> record = {"frame", "identifier"};
    record.insert(record.end(), columns.begin(), columns.end());
    writeCsvRecord(out, record);
    for (const FrameLabels& row : frames) {
        // Replaces the previous frame's record, so one vector serves all rows.
        record.assign({std::to_string(row.frame), row.identifier});
        for (const std::string* cell : cellsOf(row, columns)) {
            // An absent item and an empty one look the same in CSV. The JSON form keeps them apart
            // by writing null for the absent one.
            record.push_back(cell ? *cell : std::string());
        }
        writeCsvRecord(out, record);
    }
}

Json MetadataTable::toJson() const
{
    Json out;
    Json clipObject = Json::object();
    for (const auto& [name, value] : clip) {
        clipObject[name] = value;
    }
    out["clip"] = std::move(clipObject);
    Json rows = Json::array();
    for (const FrameLabels& row : frames) {
        Json entry;
        entry["frame"] = row.frame;
        entry["identifier"] = row.identifier;
        const std::vector<const std::string*> cells = cellsOf(row, columns);
        // cellsOf returns one cell per column in column order, so the same index serves both
        // lists.
        for (std::size_t c = 0; c < columns.size(); ++c) {
            entry[columns[c]] = cells[c] ? Json(*cells[c]) : Json(nullptr);
        }
        rows.push_back(std::move(entry));
    }
    out["frames"] = std::move(rows);
    return out;
}

void MetadataTable::writeText(std::ostream& out) const
{
    out << "clip:\n";
    for (const auto& [name, value] : clip) {
        out << "  " << name << " = " << value << '\n';
    }
    for (const FrameLabels& row : frames) {
        out << "frame " << row.frame << ":\n  identifier = " << row.identifier << '\n';
        // Goes through the items directly: a name given twice is printed twice, and an item the
        // frame lacks gets no line.
        for (const auto& [name, value] : row.items) {
            out << "  " << name << " = " << value << '\n';
        }
    }
}

} // namespace zanread
