/*
 * Runs the verify command from source paths to exit status. The sources are resolved to clips
 * first, then each distinct clip goes through checkClip, and with the mhl option each distinct
 * folder is sealed afterwards. The collected checks and generations are printed either as one JSON
 * report or as a table followed by a summary for each generation. Warnings go to standard error,
 * apart from the report. The exit status and the JSON report's intact value come from the same two
 * flags.
 */
#include "VerifyCommand.h"

#include "Commands.h"
#include "FrameCheck.h"
#include "Interrupt.h"
#include "MhlHistory.h"
#include "PluginHost.h"
#include "SourceFolders.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#ifndef ZANREAD_VERSION
#define ZANREAD_VERSION "unknown"
#endif

namespace zanread {
namespace {

// The SDK release zanread and the plug-in beside it are built for, as the
// plug-in's about() says it.
constexpr const char* kSdkRelease = "RED SDK " ROZ_R3DSDK_VERSION;

// "3, 7-9": frame numbers, runs of them as ranges.
std::string framesText(const std::vector<int>& frames)
{
    // Expects ascending numbers. For 3, 7, 8, 9 the first pass stops at once and writes 3; the
    // second starts at 7, moves j on to 9 and writes 7-9, giving "3, 7-9". A run of two also
    // becomes a range: 4, 5 is written 4-5.
    std::string text;
    for (std::size_t i = 0; i < frames.size();) {
        std::size_t j = i;
        while (j + 1 < frames.size() && frames[j + 1] == frames[j] + 1) {
            ++j;
        }
        text += (text.empty() ? "" : ", ") + std::to_string(frames[i]) +
                (j > i ? "-" + std::to_string(frames[j]) : "");
        i = j + 1;
    }
    return text;
}

std::string countText(const std::vector<int>& frames)
{
    // Four frames 3, 7, 8, 9 give "4 (3, 7-9)"; an empty list gives a plain "0" without brackets.
    return std::to_string(frames.size()) + (frames.empty() ? "" : " (" + framesText(frames) + ")");
}

std::string filesText(const ClipCheck& check)
{
    std::string text;
    for (const ClipFileSize& file : check.files) {
        text +=
            (text.empty() ? "" : ", ") + file.path + " (" + std::to_string(file.size) + " bytes)";
    }
    for (const std::string& part : check.missing) {
        text += (text.empty() ? "" : ", ") + part + " (missing)";
    }
    return text;
}

// Rows of cells, each column as wide as its widest cell, the numbers
// (columns 1 to 4) set right.
void printTable(std::ostream& out, const std::vector<std::vector<std::string>>& rows)
{
    // Widths need a full pass over the rows before anything is printed, since the widest cell may
    // be in the last row. The header row counts as well.
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], row[c].size());
        }
    }
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Cannot go below zero, because the width is the maximum over this column. In a column
            // 7 wide, the cell "0" gets 6 spaces in front. The last cell gets none after it, so
            // lines have no trailing blanks.
            const std::string pad(widths[c] - row[c].size(), ' ');
            const bool number = c >= 1 && c <= 4;
            const bool last = c + 1 == row.size();
            line += (c == 0 ? "" : "  ") + (number ? pad + row[c] : row[c] + (last ? "" : pad));
        }
        out << line << '\n';
    }
}

Json clipJson(const ClipCheck& check)
{
    Json clip = {{"clip", check.clip},       {"frames", check.frames},   {"good", check.good},
                 {"damaged", check.damaged}, {"dropped", check.dropped}, {"files", Json::array()}};
    for (const ClipFileSize& file : check.files) {
        clip["files"].push_back({{"path", file.path}, {"size", file.size}});
    }
    // The missing and error keys are present only when there is something to tell, so a reader of
    // the report has to test for them.
    if (!check.missing.empty()) {
        clip["missing"] = check.missing;
    }
    if (!check.error.empty()) {
        clip["error"] = check.error;
    }
    return clip;
}

Json generationJson(const Generation& g)
{
    return {{"folder", g.folder},     {"generation", g.number}, {"manifest", g.manifest},
            {"verified", g.verified}, {"failed", g.failed},     {"missing", g.missing},
            {"new", g.added},         {"problems", g.problems}, {"intact", g.intact()}};
}

void printGeneration(std::ostream& out, const Generation& g)
{
    out << g.folder << ": ASC MHL generation " << g.number << " (" << g.manifest << "): ";
    // Without an earlier history there is nothing to compare with, so only the number of newly
    // hashed files is given, not their paths. Problems are printed in both cases.
    if (!g.hadHistory) {
        out << g.added.size() << " files hashed\n";
    } else {
        out << g.verified.size() << " verified, " << g.failed.size() << " failed, "
            << g.missing.size() << " missing, " << g.added.size() << " new\n";
        for (const auto& [what, paths] :
             {std::pair{"failed", &g.failed}, std::pair{"missing", &g.missing},
              std::pair{"new", &g.added}}) {
            for (const std::string& path : *paths) {
                out << "  " << what << ": " << path << '\n';
            }
        }
    }
    for (const std::string& problem : g.problems) {
        out << "  problem: " << problem << '\n';
    }
}

// The one name of the file or folder path reaches, however it is written.
std::string placeOf(const std::string& path)
{
    // Resolves links and dot segments so that different spellings compare equal. If that fails,
    // the path as given serves as the key, and two spellings of it then count as two places.
    std::error_code error;
    const std::filesystem::path place = std::filesystem::weakly_canonical(path, error);
    return error ? path : place.string();
}

} // namespace

int runVerify(const Invocation& invocation, std::ostream& out)
{
    catchInterrupts();
    // Sources are resolved before the SDK session starts, so a bad path throws without starting
    // it. The session is a local of this function and so outlives every checkClip call, which
    // needs it alive.
    const std::vector<SourceClips> sources = clipsOfSources(invocation.arguments);
    const SdkSession sdk(pluginDirectory(invocation.pluginDir));

    // A clip or folder named twice (card and card/, a clip and a link to
    // it) is checked once, and a folder gets one generation a run.
    std::set<std::string> checked;
    std::vector<ClipCheck> checks;
    bool allRead = true; // every folder of the sources could be read
    for (const SourceClips& source : sources) {
        for (const std::string& unreadable : source.unreadable) {
            std::cerr << "zanread: " << unreadable << " (its clips are not checked)\n";
            allRead = false;
        }
        if (source.clips.empty()) {
            // Only a warning: a source without clips does not change the exit status, whereas an
            // unreadable folder clears allRead and leads to 1.
            std::cerr << "zanread: warning: no clips in " << source.source << '\n';
        }
        for (const FoundClip& clip : source.clips) {
            // A clip is identified by the resolved path of its first part, so parts must not be
            // empty. insert reports false for a place already in the set, and the clip is skipped.
            if (!checked.insert(placeOf(clip.parts.front())).second) {
                continue;
            }
            checkInterrupt();
            checks.push_back(checkClip(clip, invocation.jobs, kSdkRelease));
        }
    }
    std::vector<Generation> generations;
    if (invocation.mhl) {
        std::set<std::string> sealed;
        for (const SourceClips& source : sources) {
            // Two clips named from the same folder share one generation for it. A folder and a
            // subfolder of it are different places, so naming both seals each of them.
            if (sealed.insert(placeOf(source.folder)).second) {
                checkInterrupt();
                generations.push_back(sealFolder(source.folder, zanreadTool()));
            }
        }
    }

    // all_of is true for an empty list, so a run without clips counts as intact if every folder
    // could be read. In the same way, historiesIntact stays true when no history was asked for.
    const bool clipsIntact = allRead && std::all_of(checks.begin(), checks.end(),
                                                    [](const ClipCheck& c) { return c.intact(); });
    const bool historiesIntact = std::all_of(generations.begin(), generations.end(),
                                             [](const Generation& g) { return g.intact(); });
    if (invocation.json) {
        Json report = {{"clips", Json::array()}, {"intact", clipsIntact && historiesIntact}};
        for (const ClipCheck& check : checks) {
            report["clips"].push_back(clipJson(check));
        }
        // The mhl key appears only when histories were asked for.
        if (invocation.mhl) {
            report["mhl"] = Json::array();
            for (const Generation& g : generations) {
                report["mhl"].push_back(generationJson(g));
            }
        }
        out << jsonText(report) << '\n';
    } else {
        std::vector<std::vector<std::string>> rows = {
            {"clip", "frames", "good", "damaged", "dropped", "files"}};
        for (const ClipCheck& c : checks) {
            if (!c.error.empty()) {
                // The frames were not checked when loading failed, so dashes stand where a 0 would
                // read as a result; the reason follows the file list in the last column.
                rows.push_back({c.clip, "-", "-", "-", "-", filesText(c) + ": " + c.error});
                continue;
            }
            rows.push_back({c.clip, std::to_string(c.frames), std::to_string(c.good),
                            countText(c.damaged), countText(c.dropped), filesText(c)});
        }
        printTable(out, rows);
        for (const Generation& g : generations) {
            printGeneration(out, g);
        }
    }
    out.flush();
    return clipsIntact && historiesIntact ? 0 : 1;
}

} // namespace zanread
