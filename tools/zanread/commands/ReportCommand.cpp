/*
 * Gathers a row of metadata from a clip's reader and writes the rows out once the run over the
 * clips has ended. The clip callbacks share one vector of rows, so an ALE and a CSV from the same
 * run agree in content and order. Both go through writeReportFile, which takes the format as a
 * callback and handles the temporary file and its commit.
 */
#include "AleFile.h"
#include "AtomicFile.h"
#include "ClipReport.h"
#include "Commands.h"
#include "Csv.h"
#include "FrameSound.h"

#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace zanread {
namespace {

// Writes path whole or not at all.
void writeReportFile(const std::string& path, const std::function<void(std::ostream&)>& write)
{
    AtomicFile file(path);
    {
        // The inner scope closes the stream before the commit. The check after the flush catches a
        // failed write, and its throw skips the commit.
        std::ofstream out(file.temporaryPath(), std::ios::binary);
        write(out);
        out.flush();
        if (!out) {
            throw std::runtime_error("cannot write " + path);
        }
    }
    file.commit();
}

void writeCsvReport(std::ostream& out, const std::vector<ReportRow>& rows)
{
    writeCsvRecord(out, reportColumns());
    for (const ReportRow& row : rows) {
        writeCsvRecord(out, row.values);
    }
}

} // namespace

int runReport(const Invocation& invocation, const PluginSession& plugin, std::ostream& out)
{
    std::vector<ReportRow> rows;
    const int status =
        runOverClips(invocation, plugin, nullptr, {}, "", false, [&](ClipTask& task) {
            // With "Audio" on: a reader without it describes no sound, and
            // the Tracks column lists the clip's sound channels.
            const Settings withSound = {{kAudioKey, "on"}};
            const std::unique_ptr<ZanMovie::MovieReader> reader =
                plugin.openReader(task.clip().path, commandSettings(invocation, plugin, withSound));
            rows.push_back(reportRowOf(task.clip().name, task.clip().path, reader->info()));
            return ClipOutcome{};
        });
    if (!invocation.alePath.empty()) {
        writeReportFile(invocation.alePath, [&](std::ostream& file) { writeAle(file, rows); });
    }
    if (!invocation.csvPath.empty()) {
        writeReportFile(invocation.csvPath,
                        [&](std::ostream& file) { writeCsvReport(file, rows); });
    }
    // Rows go to out only when neither file was asked for: with just an ALE path, out gets no
    // table.
    if (invocation.alePath.empty() && invocation.csvPath.empty()) {
        writeCsvReport(out, rows);
    }
    out.flush();
    return status;
}

} // namespace zanread
