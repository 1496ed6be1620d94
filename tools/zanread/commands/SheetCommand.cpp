/*
 * Draws a contact sheet, a PNG of labelled thumbnails, for the clips of a run. runSheet settles
 * what can be refused from the command line alone, then runOverClips calls sheetOfClip for a clip.
 * There a reader is opened, evenly spaced frames are picked and decoded in parallel, and the
 * callbacks fill two vectors, tiles and labels, that share one index. Composing starts only after
 * decodeFrames returns, when both are filled.
 */
#include "Commands.h"
#include "ContactSheet.h"
#include "Interrupt.h"
#include "LookSource.h"
#include "MovieTimecode.h"
#include "ParallelFrames.h"
#include "Progress.h"
#include "ReaderSettings.h"
#include "SdkStatus.h"
#include "Timecode.h"
#include "UsageError.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>

namespace zanread {
namespace {

// Takes a copy so that it can be lowercased: "DAY1.PNG" passes. The length must exceed 4, so a
// bare ".png" with no name before it is refused.
bool endsWithPng(std::string path)
{
    std::transform(path.begin(), path.end(), path.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0;
}

ClipOutcome sheetOfClip(const Invocation& invocation, const PluginSession& plugin, ClipTask& task,
                        std::ostream& out)
{
    const std::string& clip = task.clip().path;
    // Tiles are small: unless the user chose a decode mode, the smallest
    // picture still as wide as a tile is plenty, and much faster.
    Settings defaults = {{kDecodeModeKey, kFullResolution}};
    Settings settings = commandSettings(invocation, plugin, defaults);
    std::unique_ptr<ZanMovie::MovieReader> first = plugin.openReader(clip, settings);
    // The clip's width is known only from an open reader, hence a first open at full resolution
    // and a second at the mode that width allows. defaults is replaced too, since
    // readerShowingLook is given it along with settings.
    if (!settingNamed(kDecodeModeKey, invocation.settings, plugin.io())) {
        defaults = {
            {kDecodeModeKey, smallestModeCovering(first->info().width, invocation.tileWidth)}};
        settings = commandSettings(invocation, plugin, defaults);
        first = plugin.openReader(clip, settings);
    }
    first = readerShowingLook(std::move(first), invocation, plugin, clip, defaults, settings);
    const ZanMovie::MovieInfo info = first->info();
    const ClipFile output = clipFileFor(invocation, task, info.proxy);
    const std::string& path = output.path;
    const bool replacing = output.replacing;
    const std::vector<int> frames =
        pickEvenlySpaced(framesToRead(invocation, info, clip), invocation.count);

    // Refuse a sheet too large to hold before decoding anything for it.
    // Anamorphic pictures are desqueezed by the clip's pixel aspect.
    const double pixelAspect = info.pixelAspect;
    // One row is the fallback for a clip that reports no size: tileHeight is skipped, and a failed
    // tile still has a height to be drawn at.
    int tileRows = 1;
    if (info.width > 0 && info.height > 0) {
        tileRows = tileHeight(invocation.tileWidth, info.width, info.height, pixelAspect);
        // Called for its size check; the layout it returns is dropped.
        SheetLayout::make(static_cast<int>(frames.size()), invocation.columns, invocation.tileWidth,
                          tileRows);
    }

    // Tiles are labelled as the ALE and the proxies' timecode tracks count:
    // from the clip's first frame, one label a frame at the clip's rate.
    const double fps = floatAsDouble(info.fps);
    std::optional<MovieTimecode> timecode;
    const std::optional<FrameRate> rate = frameRateOf(info.proxy, fps);
    // The label is the one at offset 0, the clip's first frame, not the first frame picked; textAt
    // then gets frame - info.start. With a start of 100, frame 124 shows the label 24 after the
    // first. Without a label or a rate, tiles carry an empty timecode text.
    if (const auto label = clipTimecodeAt(info.proxy, fps, 0); label && rate) {
        timecode = MovieTimecode::starting(*label, *rate);
    }

    // Sized before decoding so that a callback writes only to its own index: frames may finish in
    // any order and the vectors never reallocate under another thread.
    std::vector<Tile> tiles(frames.size());
    std::vector<std::string> labels(frames.size());
    const int labelScale = SheetLayout::fontScaleFor(invocation.tileWidth);
    FrameFailures failures(frames);
    // A clip run alone has no progress here; it is announced by the line written to out at the
    // end.
    Progress* progress = task.alone() ? nullptr : &task.progress(0, "");
    decodeFrames(
        frames, task.jobs(), std::move(first), [&] { return plugin.openReader(clip, settings); },
        [&](std::size_t index, int frame, const ZanFB::FrameBuffer& decoded) {
            tiles[index] = makeTile(
                decoded, invocation.tileWidth,
                DisplayTransform(decoded, invocation.colour, DisplayUse::Picture), pixelAspect);
            labels[index] =
                tileLabel(frame, timecode ? timecode->textAt(frame - info.start) : std::string(),
                          invocation.tileWidth, labelScale);
            if (progress != nullptr) {
                progress->frameDone();
            }
        },
        [&](std::size_t index, int frame, const std::string& message) {
            // A failed frame still fills its place in the grid, so the tiles after it keep their
            // positions and the sheet its layout.
            failures.add(index, message);
            tiles[index] = failedTile(invocation.tileWidth, tileRows);
            labels[index] =
                failedTileLabel(frame, frameFault(message), invocation.tileWidth, labelScale);
            if (progress != nullptr) {
                progress->frameFailed();
            }
        });

    // Titled with the clip's name, as the day's table and output names give it.
    const Sheet sheet =
        composeSheet(tiles, labels, task.clip().name, invocation.columns, invocation.tileWidth);
    writeSheetPng(
        sheet, path,
        builtinOutput(invocation.colour, DisplayUse::Picture).value_or(DisplayDescription()),
        invocation.noOverwrite);
    if (task.alone()) {
        out << "contact sheet of " << frames.size() << (frames.size() == 1 ? " frame" : " frames")
            << " (" << sheet.layout.width << "x" << sheet.layout.height << ") written to " << path
            << (replacing ? ", replacing the file there" : "") << '\n'
            << std::flush;
    }
    // Failures do not stop the sheet from being written, but they set the status: 12 frames with 2
    // failed give written 10, missing 2 and status 1.
    ClipOutcome outcome;
    outcome.output = path;
    outcome.missing = failures.count();
    outcome.written = static_cast<int>(frames.size()) - outcome.missing;
    outcome.replaced = replacing;
    if (failures.any()) {
        failures.report(task.report());
        outcome.status = 1;
    }
    return outcome;
}

} // namespace

int runSheet(const Invocation& invocation, const PluginSession& plugin, std::ostream& out)
{
    catchInterrupts();
    const OutputTemplate output(invocation.arguments.back());
    if (!endsWithPng(output.text())) {
        throw UsageError("cannot write " + output.text() + ": a contact sheet is a .png file");
    }
    if (output.hasFrameToken()) {
        throw UsageError("{frame} numbers the files of an image sequence, not a contact sheet");
    }
    const FrameCounter frames = frameCounter(invocation);
    return runOverClips(
        invocation, plugin, &output,
        [&](const ZanMovie::MovieInfo& info) { return std::min(frames(info), invocation.count); },
        "drawn", true, [&](ClipTask& task) { return sheetOfClip(invocation, plugin, task, out); });
}

} // namespace zanread
