/*
 * Turns the attributes of a clip's description and of its decoded frames into rows of text, and
 * writes those rows as CSV, JSON or text. A frame's row comes from labelsOf when it decoded and
 * from failedFrame when it did not. The caller gathers the rows in frames, and collectColumns must
 * run after the last of them, because the CSV and JSON writers look up items only under the names
 * in columns. The functions for several clips merge those columns again, so they need them set in
 * each table first.
 */
#include "MetadataTable.h"

#include "Csv.h"
#include "SdkStatus.h"
#include "Timecode.h"

#include <unordered_map>
#include <unordered_set>

namespace zanread {
namespace {

constexpr const char* kDecodePrefix = "RED/Decode/";

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// The frame's value of each column, empty where it has none.
std::vector<const std::string*> cellsOf(const FrameLabels& row,
                                        const std::vector<std::string>& columns)
{
    // Keys and values point into row, so the cells returned hold only while row lives and its
    // items stay unchanged.
    std::unordered_map<std::string_view, const std::string*> byName;
    for (const auto& [name, value] : row.items) {
        byName[name] = &value; // a name given twice keeps its last value
    }
    std::vector<const std::string*> cells;
    cells.reserve(columns.size());
    for (const std::string& column : columns) {
        // Cells stand in the order of columns. A null pointer marks an absent item, which JSON
        // tells apart from an empty value; CSV writes both as an empty field.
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
        if (!startsWith(name, kFrameItemPrefix) && !startsWith(name, kDecodePrefix)) {
            items.emplace_back(name, attribute->valueAsString());
        }
    }
    return items;
}

// Also the base of labelsOf, which passes an empty error: then the status stays "ok" and no
// timecode is worked out. A frame that did fail needs a non-empty error, or its row reads as a
// good one.
FrameLabels MetadataTable::failedFrame(int frame, const std::string& error,
                                       const ZanMovie::MovieInfo& info)
{
    FrameLabels labels;
    labels.frame = frame;
    // With info.start 1, frame 1 is camera frame 0 and frame 25 is 24.
    labels.cameraFrame = frame - info.start;
    labels.error = error;
    if (!error.empty()) {
        labels.status = frameFault(error);
        if (const auto timecode =
                clipTimecodeAt(info.proxy, floatAsDouble(info.fps), labels.cameraFrame)) {
            labels.timecode = timecode->text();
        }
    }
    return labels;
}

FrameLabels MetadataTable::labelsOf(int frame, const ZanFB::FrameBuffer& decoded,
                                    const ZanMovie::MovieInfo& info)
{
    FrameLabels labels = failedFrame(frame, "", info);
    // When no timecode is found the text stays empty, which CSV writes as an empty field and JSON
    // as null.
    if (const auto timecode = timecodeOf(decoded, floatAsDouble(info.fps), frame - info.start)) {
        labels.timecode = timecode->text();
    }
    labels.identifier = decoded.identifier();
    for (const auto& attribute : decoded.attributes()) {
        if (startsWith(attribute->name(), kFrameItemPrefix)) {
            labels.items.emplace_back(attribute->name(), attribute->valueAsString());
        }
    }
    return labels;
}

// Starts afresh, so it can run again after frames change. The set finds repeats while the vector
// keeps the order: a row with items A, B and then one with B, C give A, B, C.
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

namespace {

// Names the fields in the order recordOf fills them; a field added to one needs the same place in
// the other.
std::vector<std::string> header(const std::vector<std::string>& columns)
{
    std::vector<std::string> record = {"frame", "camera_frame", "timecode"};
    record.insert(record.end(), columns.begin(), columns.end());
    record.push_back("status");
    record.push_back("error");
    return record;
}

std::vector<std::string> recordOf(const FrameLabels& row, const std::vector<std::string>& columns)
{
    std::vector<std::string> record = {std::to_string(row.frame), std::to_string(row.cameraFrame),
                                       row.timecode};
    for (const std::string* cell : cellsOf(row, columns)) {
        record.push_back(cell ? *cell : std::string());
    }
    record.push_back(row.status);
    record.push_back(row.error);
    return record;
}

} // namespace

void MetadataTable::writeCsv(std::ostream& out) const
{
    writeCsvRecord(out, header(columns));
    for (const FrameLabels& row : frames) {
        writeCsvRecord(out, recordOf(row, columns));
    }
}

// Works in two passes, since the header has to name the items of every clip before the first
// record goes out. A clip without one of them gets an empty field there.
void writeClipsCsv(std::ostream& out, const std::vector<ClipTable>& tables)
{
    std::vector<std::string> columns;
    std::unordered_set<std::string> seen;
    for (const ClipTable& clip : tables) {
        for (const std::string& column : clip.table.columns) {
            if (seen.insert(column).second) {
                columns.push_back(column);
            }
        }
    }
    std::vector<std::string> record = header(columns);
    record.insert(record.begin(), "clip");
    writeCsvRecord(out, record);
    for (const ClipTable& clip : tables) {
        for (const FrameLabels& row : clip.table.frames) {
            record = recordOf(row, columns);
            record.insert(record.begin(), clip.clip);
            writeCsvRecord(out, record);
        }
    }
}

void writeClipsItemsCsv(std::ostream& out, const std::vector<ClipTable>& tables)
{
    writeCsvRecord(out, {"clip", "name", "value"});
    for (const ClipTable& clip : tables) {
        for (const auto& [name, value] : clip.table.clip) {
            writeCsvRecord(out, {clip.clip, name, value});
        }
    }
}

void MetadataTable::writeClipCsv(std::ostream& out) const
{
    writeCsvRecord(out, {"name", "value"});
    for (const auto& [name, value] : clip) {
        writeCsvRecord(out, {name, value});
    }
}

// A name listed twice keeps its last value here, while the CSV and text forms write both.
Json MetadataTable::clipJson() const
{
    Json clipObject = Json::object();
    for (const auto& [name, value] : clip) {
        clipObject[name] = value;
    }
    return clipObject;
}

Json MetadataTable::toJson() const
{
    Json out;
    out["clip"] = clipJson();
    Json rows = Json::array();
    for (const FrameLabels& row : frames) {
        Json entry;
        entry["frame"] = row.frame;
        entry["camera_frame"] = row.cameraFrame;
        entry["timecode"] = row.timecode.empty() ? Json(nullptr) : Json(row.timecode);
        entry["identifier"] = row.error.empty() ? Json(row.identifier) : Json(nullptr);
        // labelsOf keeps only names that begin with "RED/frame/", so as keys they cannot overwrite
        // fixed ones such as "frame" or "status".
        const std::vector<const std::string*> cells = cellsOf(row, columns);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            entry[columns[c]] = cells[c] ? Json(*cells[c]) : Json(nullptr);
        }
        entry["status"] = row.status;
        entry["error"] = row.error.empty() ? Json(nullptr) : Json(row.error);
        rows.push_back(std::move(entry));
    }
    out["frames"] = std::move(rows);
    return out;
}

// Goes through row.items directly, so it does not depend on collectColumns and prints a repeated
// name each time it occurs.
void MetadataTable::writeText(std::ostream& out) const
{
    out << "clip:\n";
    for (const auto& [name, value] : clip) {
        out << "  " << name << " = " << value << '\n';
    }
    for (const FrameLabels& row : frames) {
        out << "frame " << row.frame << ":\n";
        if (!row.error.empty()) {
            out << "  camera_frame = " << row.cameraFrame << "\n  timecode = " << row.timecode
                << "\n  status = " << row.status << "\n  error = " << row.error << '\n';
            continue;
        }
        out << "  camera_frame = " << row.cameraFrame << "\n  timecode = " << row.timecode
            << "\n  identifier = " << row.identifier << '\n';
        for (const auto& [name, value] : row.items) {
            out << "  " << name << " = " << value << '\n';
        }
    }
}

} // namespace zanread
