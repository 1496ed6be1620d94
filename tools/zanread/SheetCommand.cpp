/*
 * Decodes evenly spaced frames of a clip and writes them as tiles on one PNG. The path is checked
 * first, then a first reader supplies the clip's size and frame range and is itself handed on to
 * the decoding, which can open more readers with the same settings. Decoded frames become tiles
 * stored by index, and the sheet is composed once decodeFrames has returned.
 */
#include "Commands.h"
#include "ContactSheet.h"
#include "Interrupt.h"
#include "ParallelFrames.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

namespace zanread {
namespace {

// Tiles are small: a reduced decode is plenty and much faster, unless the
// user chose a decode mode.
constexpr const char* kDecodeModeKey = "VideoDecodeMode";
constexpr const char* kSheetDecodeMode = "DECODE_EIGHT_RES_GOOD";

Settings sheetSettings(const Settings& given)
{
    const bool modeGiven = std::any_of(given.begin(), given.end(), [](const auto& setting) {
        return setting.first == kDecodeModeKey;
    });
    Settings settings;
    if (!modeGiven) {
        settings.emplace_back(kDecodeModeKey, kSheetDecodeMode);
    }
    // Added after the default, so the user's entries keep their order; a decode mode among them
    // has already kept the default out.
    settings.insert(settings.end(), given.begin(), given.end());
    return settings;
}

bool endsWithPng(std::string path)
{
    // path is a copy, so the caller's text keeps its case. The lambda takes unsigned char because
    // tolower is undefined for negative values other than EOF.
    std::transform(path.begin(), path.end(), path.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0;
}

} // namespace

int runSheet(const Invocation& invocation, const PluginSession& plugin, std::ostream& out)
{
    catchInterrupts();
    const std::string& clip = invocation.arguments[0];
    const std::string& path = invocation.arguments[1];
    if (!endsWithPng(path)) {
        throw std::runtime_error("cannot write " + path + ": a contact sheet is a .png file");
    }
    const Settings settings = sheetSettings(invocation.settings);

    std::unique_ptr<ZanMovie::MovieReader> first = plugin.openReader(clip, settings);
    const FrameRange range = framesToRead(invocation, first->info(), clip);
    const std::vector<int> frames = evenlySpacedFrames(range, invocation.count);

    // Refuse a sheet too large to hold before decoding anything for it.
    const ZanMovie::MovieInfo& info = first->info();
    // The layout is made for its checks and dropped. A 1920x1080 clip at tile width 320 gives
    // lround(320 * 0.5625) = 180 rows a tile, and max keeps an extremely wide clip at one row.
    if (info.width > 0 && info.height > 0) {
        const double aspect = static_cast<double>(info.height) / info.width;
        SheetLayout::make(
            static_cast<int>(frames.size()), invocation.columns, invocation.tileWidth,
            std::max(1, static_cast<int>(std::lround(invocation.tileWidth * aspect))));
    }

    // Sized before decoding, so the callback can fill the slot of its index and tiles stay matched
    // to frames whatever order the decodes finish in.
    std::vector<Tile> tiles(frames.size());
    decodeFrames(
        frames, invocation.jobs > 0 ? invocation.jobs : defaultJobs(), std::move(first),
        [&] { return plugin.openReader(clip, settings); },
        [&](std::size_t index, int, const ZanFB::FrameBuffer& decoded) {
            tiles[index] =
                makeTile(decoded, invocation.tileWidth,
                         DisplayTransform(decoded, invocation.colour, DisplayUse::Picture));
        });

    const Sheet sheet = composeSheet(tiles, frames, invocation.columns, invocation.tileWidth);
    const std::filesystem::path directory = std::filesystem::path(path).parent_path();
    if (!directory.empty()) {
        std::filesystem::create_directories(directory);
    }
    writeSheetPng(sheet, path);
    out << "contact sheet of " << frames.size() << " frames (" << sheet.layout.width << "x"
        << sheet.layout.height << ") written to " << path << '\n'
        << std::flush;
    return 0;
}

} // namespace zanread
