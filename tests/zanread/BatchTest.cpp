// A day's sources and output names: clips found in folders and cards,
// parts grouped into their clip, and the tokens that name each clip's
// output.

#include "ClipSources.h"
#include "DayRun.h"
#include "ImageReadBack.h"
#include "OutputTemplate.h"
#include "UsageError.h"

#include <ZanFB/FrameBuffer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using zanread::FoundClip;
using zanread::OutputTemplate;

void touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

TEST(ClipSources, NamesPartsOfOneClipAndNothingElse)
{
    const struct
    {
        const char* name;
        const char* clip; // null: not a part
        int part;
    } cases[] = {
        {"A001_C001_0514AB_001.R3D", "A001_C001_0514AB", 1},
        {"A001_C001_0514AB_017.r3d", "A001_C001_0514AB", 17},
        {"x_999.R3D", "x", 999},
        {"DSC_0001.R3D", nullptr, 0}, // R3D NE: four digits, one file a clip
        {"A001_C001_0514AB_000.R3D", nullptr, 0},
        {"A001_C001_0514AB_01.R3D", nullptr, 0},
        {"A001_C001_0514AB-001.R3D", nullptr, 0},
        {"A001_C001_0514AB_001.nev", nullptr, 0},
        {"_001.R3D", nullptr, 0},
    };
    for (const auto& c : cases) {
        const auto part = zanread::partNameOf(c.name);
        EXPECT_EQ(part.has_value(), c.clip != nullptr) << c.name;
        if (part && c.clip) {
            EXPECT_EQ(part->clip, c.clip);
            EXPECT_EQ(part->part, c.part);
        }
    }
}

TEST(ClipSources, FindsTheClipsOfACardInOrderWithTheirParts)
{
    const fs::path card = zanread_test::freshDirectory("card-sources");
    const fs::path reel = card / "A001_0514AB.RDM";
    const fs::path c1 = reel / "A001_C001_0514AB.RDC";
    for (const char* part : {"_002.R3D", "_001.R3D", "_003.R3D"}) {
        touch(c1 / ("A001_C001_0514AB" + std::string(part)));
    }
    touch(c1 / "A001_C001_0514AB.RMD"); // a sidecar
    touch(reel / "A001_C002_0514AB.RDC" / "A001_C002_0514AB_001.R3D");
    touch(card / "NIKON" / "DSC_0001.R3D"); // R3D NE, never grouped
    touch(card / "NIKON" / "DSC_0002.R3D");
    touch(card / "NIKON" / "DSC_0003.NEV");     // N-RAW
    touch(card / "._A001_C001_0514AB_001.R3D"); // hidden: passed over
    touch(card / ".Trashes" / "old_001.R3D");   // inside a hidden folder

    const zanread::FoundSources found = zanread::findClips({card.string()});
    std::vector<std::string> names;
    for (const FoundClip& clip : found.clips) {
        names.push_back(clip.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A001_C001_0514AB", "A001_C002_0514AB", "DSC_0001",
                                               "DSC_0002", "DSC_0003"}));
    const FoundClip& spanned = found.clips.front();
    EXPECT_EQ(spanned.path, (c1 / "A001_C001_0514AB_001.R3D").string());
    ASSERT_EQ(spanned.parts.size(), 3u);
    EXPECT_EQ(spanned.parts[2], (c1 / "A001_C001_0514AB_003.R3D").string());
    EXPECT_EQ(found.passedOver, 3); // the sidecar, the hidden file, the hidden folder
    EXPECT_TRUE(found.folders);

    // A later part named on its own is its clip, opened at that part; a
    // clip named twice, or by two of its parts, is read once.
    const zanread::FoundSources named = zanread::findClips(
        {(c1 / "A001_C001_0514AB_002.R3D").string(), (c1 / "A001_C001_0514AB_003.R3D").string(),
         (card / "NIKON" / "DSC_0002.R3D").string()});
    ASSERT_EQ(named.clips.size(), 2u);
    EXPECT_EQ(named.clips[0].path, (c1 / "A001_C001_0514AB_002.R3D").string());
    EXPECT_EQ(named.clips[0].name, "A001_C001_0514AB");
    EXPECT_EQ(named.clips[0].parts.size(), 3u);
    EXPECT_EQ(named.clips[1].name, "DSC_0002");
    EXPECT_FALSE(named.folders);

    // A file named on its own is a clip whatever its name.
    touch(card / "notes.txt");
    EXPECT_EQ(zanread::findClips({(card / "notes.txt").string()}).clips.size(), 1u);
}

TEST(ClipSources, FollowsLinkedFoldersOnceEach)
{
    // A day's folder made of links to the cards, as an offload tool or an
    // assistant makes one; a link back up the tree is searched once.
    const fs::path root = zanread_test::freshDirectory("card-links");
    const fs::path card = root / "cards" / "A001_0514AB.RDM";
    touch(card / "A001_C001_0514AB.RDC" / "A001_C001_0514AB_001.R3D");
    touch(card / "A001_C001_0514AB.RDC" / "A001_C001_0514AB_002.R3D");
    touch(card / "A001_C002_0514AB.RDC" / "A001_C002_0514AB_001.R3D");
    const fs::path day = root / "day01";
    fs::create_directories(day);
    fs::create_directory_symlink(card, day / "A001_0514AB.RDM");
    fs::create_directory_symlink("..", day / "A001_0514AB.RDM" / "back"); // in the card: a loop
    fs::create_directory_symlink(card, day / "again");

    const zanread::FoundSources found = zanread::findClips({day.string()});
    std::vector<std::string> names;
    for (const FoundClip& clip : found.clips) {
        names.push_back(clip.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A001_C001_0514AB", "A001_C002_0514AB"}));
    ASSERT_FALSE(found.clips.empty());
    EXPECT_EQ(found.clips.front().parts.size(), 2u);
    EXPECT_EQ(found.passedOver, 0);
}

TEST(ClipSources, SaysWhichSourceHoldsNoClip)
{
    const fs::path empty = zanread_test::freshDirectory("card-empty");
    touch(empty / "readme.txt");
    const struct
    {
        std::string source;
        std::string message;
    } cases[] = {
        {(empty / "missing").string(),
         "cannot read " + (empty / "missing").string() + ": there is no such file"},
        {empty.string(), "no clips in " + empty.string() + " (1 file passed over)"},
    };
    for (const auto& c : cases) {
        try {
            zanread::findClips({c.source});
            ADD_FAILURE() << c.source;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

TEST(OutputTemplate, NamesEachClipsOutputFromItsItems)
{
    ZanFB::FrameBuffer items;
    items.attribute<std::string>("RED/reel_id") = "A001";
    items.attribute<std::string>("RED/camera_id") = "A";
    items.attribute<std::string>("RED/local_date") = "2024-05-14";
    const struct
    {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"proxies/{clip}.mov", "proxies/A001_C002_0514AB.mov"},
        {"plates/{clip}/{clip}.####.exr", "plates/A001_C002_0514AB/A001_C002_0514AB.####.exr"},
        {"{date}/{camera}/{reel}_{clip}.mov", "2024-05-14/A/A001_A001_C002_0514AB.mov"},
        {"frames/{clip}.{frame}.dpx", "frames/A001_C002_0514AB.%d.dpx"},
        {"day.mov", "day.mov"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutputTemplate(c.text).expand("A001_C002_0514AB", items), c.expanded);
    }
    EXPECT_TRUE(OutputTemplate("{reel}.mov").namesClips());
    EXPECT_FALSE(OutputTemplate("f.{frame}.exr").namesClips());
    EXPECT_TRUE(OutputTemplate("f.{frame}.exr").hasFrameToken());

    // Metadata never chooses a folder or a frame number.
    ZanFB::FrameBuffer hostile;
    hostile.attribute<std::string>("RED/reel_id") = "../../etc";
    hostile.attribute<std::string>("RED/camera_id") = "..";
    hostile.attribute<std::string>("RED/local_date") = "50%#1:\n";
    EXPECT_EQ(OutputTemplate("out/{reel}/{camera}/{date}.mov").expand("c", hostile),
              "out/.._.._etc/_/50__1__.mov");

    // An unknown token is a usage error that lists them; a clip without
    // the item a token needs fails, naming both.
    try {
        OutputTemplate("out/{scene}.mov");
        ADD_FAILURE();
    } catch (const zanread::UsageError& error) {
        EXPECT_STREQ(error.what(), "unknown token '{scene}' in out/{scene}.mov (use {clip}, "
                                   "{reel}, {camera}, {date}, {frame})");
    }
    EXPECT_THROW(OutputTemplate("out/{clip.mov"), zanread::UsageError);
    try {
        OutputTemplate("{reel}.mov").expand("DSC_0001", ZanFB::FrameBuffer());
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "DSC_0001 has no RED/reel_id for {reel} in {reel}.mov");
    }
}

TEST(DayRun, OfTwoClipsThatWouldWriteOneFileTheEarlierHasItWhenSideBySide)
{
    // Three one-frame clips with three jobs run side by side, all with the
    // same reel. The first takes its output only once the second has had
    // every chance to take it first (here, half a second); the second
    // must still be the one refused, whatever the order the lanes ran in.
    zanread::FoundSources sources;
    for (const char* name : {"A001_C001_0514AB", "A001_C002_0514AB", "A001_C003_0514AB"}) {
        const std::string first = std::string(name) + "_001.R3D";
        sources.clips.push_back({first, name, {first}});
    }
    const OutputTemplate output("proxies/{reel}.mov");
    ZanFB::FrameBuffer items;
    items.attribute<std::string>("RED/reel_id") = "A001";

    std::mutex mutex;
    std::condition_variable secondTook;
    bool secondReturned = false;
    const zanread::ClipCommand command = [&](zanread::ClipTask& task) {
        const std::string& name = task.clip().name;
        zanread::ClipOutcome outcome;
        if (name == "A001_C001_0514AB") {
            std::unique_lock<std::mutex> lock(mutex);
            secondTook.wait_for(lock, std::chrono::milliseconds(500),
                                [&] { return secondReturned; });
        }
        // The second says when it is back from taking, refused or not.
        struct Returned
        {
            bool mine;
            std::function<void()> say;
            ~Returned()
            {
                if (mine) {
                    say();
                }
            }
        } returned{name == "A001_C002_0514AB", [&] {
                       const std::lock_guard<std::mutex> lock(mutex);
                       secondReturned = true;
                       secondTook.notify_all();
                   }};
        outcome.output = task.outputFor(items);
        return outcome;
    };
    zanread::DayRun day(sources, &output, {1, 1, 1}, "written", 3);
    std::ostringstream err;
    EXPECT_EQ(day.run(command, err, true, true), 1);
    // Each clip's row of the table: its name, then its output or failure.
    std::istringstream table(err.str());
    std::map<std::string, std::string> rows;
    for (std::string line; std::getline(table, line);) {
        const std::size_t outputAt = line.find("  proxies/");
        const std::size_t failedAt = line.find("  failed: ");
        const std::size_t at = std::min(outputAt, failedAt);
        if (line.rfind("A001_C00", 0) == 0 && at != std::string::npos) {
            rows[line.substr(0, line.find(' '))] = line.substr(at + 2);
        }
    }
    EXPECT_EQ(rows["A001_C001_0514AB"], "proxies/A001.mov") << err.str();
    for (const std::string later : {"A001_C002_0514AB", "A001_C003_0514AB"}) {
        EXPECT_EQ(rows[later], "failed: " + later +
                                   "_001.R3D would write proxies/A001.mov, as another clip of the "
                                   "day does: name each clip's output with a token such as {clip}")
            << err.str();
    }
}

} // namespace
