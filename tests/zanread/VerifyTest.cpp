// verify and ASC MHL end to end, as a DIT uses them on a copied card: every
// frame checked by the SDK's frame check, and the card's history read back
// by Python's XML parser, its files re-hashed by xxhsum and its manifests'
// C4 ids computed there.

#include "ImageReadBack.h"
#include "RunProgram.h"
#include "ZanreadProgram.h"

#include <r3dclip/ClipSpec.h>
#include <r3dformat/Clip.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

using namespace zanread_test;
namespace fs = std::filesystem;

constexpr const char* kSystemPython = "/usr/bin/python3";

void flipByte(const std::string& path, std::uintmax_t offset)
{
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekg(static_cast<std::streamoff>(offset));
    const char byte = static_cast<char>(file.get() ^ 0x01);
    file.seekp(static_cast<std::streamoff>(offset));
    file.put(byte);
}

// A card: two clips in a reel folder, one with a frame the camera dropped,
// and a file that is not a clip.
std::string writtenCard(const std::string& name)
{
    const std::string card = freshDirectory(name);
    fs::create_directories(card + "/A001");
    r3dclip::ClipSpec spec;
    spec.width = 128;
    spec.height = 72;
    spec.frames = 4;
    r3dclip::writeClip(card + "/A001/A001_C001.r3d", spec);
    spec.droppedFrames = {1};
    r3dclip::writeClip(card + "/A001/A001_C002.r3d", spec);
    std::ofstream(card + "/notes.txt") << "day 1\n";
    return card;
}

// The card's history as Python reads it.
Json historyOf(const std::string& card)
{
    const ProgramResult read = runProgram(kSystemPython, {ZANREAD_MHL_READER, card});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    return Json::parse(read.out);
}

// xxhsum's XXH64 of a file: the hash ASC MHL's xxh64 holds.
std::string xxhsum(const std::string& path)
{
    const ProgramResult hashed = runProgram(findProgram("xxhsum"), {"-H1", path});
    EXPECT_EQ(hashed.exitCode, 0) << hashed.err;
    return hashed.out.substr(0, hashed.out.find(' '));
}

// The entries of the history's last manifest, by path: action and hash.
std::map<std::string, std::pair<std::string, std::string>> lastEntries(const Json& history)
{
    const Json& manifest =
        history["manifests"][history["chain"].back()["manifest"].get<std::string>()];
    std::map<std::string, std::pair<std::string, std::string>> entries;
    for (const Json& entry : manifest["entries"]) {
        entries[entry["path"]] = {entry["action"], entry["xxh64"]};
    }
    return entries;
}

TEST_F(ZanreadProgram, VerifyChecksEveryFrameOfEveryClipAndNamesTheDamage)
{
    const std::string card = writtenCard("verify-card");
    const std::string first = card + "/A001/A001_C001.r3d";
    const ProgramResult intact = zanread({"verify", card, "--json"});
    ASSERT_EQ(intact.exitCode, 0) << intact.err;
    const Json report = Json::parse(lastLine(intact.out));
    ASSERT_EQ(report["clips"].size(), 2u);
    const Json& clip = report["clips"][0];
    EXPECT_EQ(clip["clip"], first);
    EXPECT_EQ(clip["frames"], 4);
    EXPECT_EQ(clip["good"], 4);
    EXPECT_EQ(clip["files"][0]["size"], fs::file_size(first));
    EXPECT_EQ(report["clips"][1]["dropped"], Json::array({2})); // dropped is not damaged
    EXPECT_EQ(report["clips"][1]["good"], 3);
    EXPECT_TRUE(report["intact"]);

    // One byte of frame 3's pictures flipped, as a bad copy would.
    const std::uintmax_t size = fs::file_size(first);
    const std::string copy = card + "/A001/A001_C003.r3d";
    fs::copy_file(first, copy);
    {
        std::unique_ptr<r3dformat::ClipFile> file;
        ASSERT_EQ(r3dformat::ClipFile::open(copy, file), r3dformat::OpenStatus::Ok);
        r3dformat::ClipFile::BandInfo band{};
        ASSERT_EQ(file->bandInfo(0, 2, 0, band), r3dformat::FrameStatus::Ok);
        flipByte(copy, band.offset + band.size / 2);
    }
    const ProgramResult damaged = zanread({"verify", card, first, copy});
    EXPECT_EQ(damaged.exitCode, 1) << damaged.err;
    // One row a clip, the folder's and then the clips given.
    EXPECT_NE(damaged.out.find("clip"), std::string::npos);
    EXPECT_NE(damaged.out.find(copy + "       4     3    1 (3)        0  " + copy + " ("),
              std::string::npos)
        << damaged.out;
    EXPECT_NE(damaged.out.find(first + "       4     4        0        0  " + first + " (" +
                               std::to_string(size) + " bytes)"),
              std::string::npos)
        << damaged.out;

    // What is not a clip is named, and so is what is not there.
    std::ofstream(card + "/A001/broken.r3d") << "not a clip";
    const ProgramResult broken = zanread({"verify", card + "/A001/broken.r3d"});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_NE(broken.out.find("LSNotAnR3DFile"), std::string::npos) << broken.out;
    const ProgramResult nowhere = zanread({"verify", card + "/nowhere"});
    EXPECT_EQ(nowhere.exitCode, 1);
    EXPECT_NE(nowhere.err.find("no such clip or folder"), std::string::npos) << nowhere.err;
    EXPECT_EQ(zanread({"verify"}).exitCode, 2);
}

TEST_F(ZanreadProgram, VerifyChecksAClipInPartsOnce)
{
    // Five frames in three parts, found in a folder as every command finds
    // clips: one clip, every frame of it checked once, and every one of its
    // files listed, the parts in order and then the sidecar beside them.
    const std::string card = freshDirectory("verify-parts");
    r3dclip::ClipSpec spec = smallClip(5);
    spec.partFrames = 2;
    r3dclip::writeClip(card + "/A001_C001_0514AB_001.R3D", spec);
    std::ofstream(card + "/A001_C001_0514AB.RMD") << "<rmd/>\n";
    const ProgramResult result = zanread({"verify", card, "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json report = Json::parse(lastLine(result.out));
    ASSERT_EQ(report["clips"].size(), 1u);
    EXPECT_EQ(report["clips"][0]["clip"], card + "/A001_C001_0514AB_001.R3D");
    EXPECT_EQ(report["clips"][0]["frames"], 5);
    EXPECT_EQ(report["clips"][0]["good"], 5);
    const Json& files = report["clips"][0]["files"];
    ASSERT_EQ(files.size(), 4u) << files.dump();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string name = i < 3 ? "/A001_C001_0514AB_00" + std::to_string(i + 1) + ".R3D"
                                       : "/A001_C001_0514AB.RMD";
        EXPECT_EQ(files[i]["path"], card + name);
        EXPECT_EQ(files[i]["size"], fs::file_size(card + name)) << name;
    }

    // A part lost in the copy, the first or one between: the row names it,
    // with the parts that are there and their sizes.
    for (const char* lost : {"_002", "_001"}) {
        const std::string part = card + "/A001_C001_0514AB" + lost + ".R3D";
        fs::rename(part, card + "/lost");
        const ProgramResult missing = zanread({"verify", card, "--json"});
        EXPECT_EQ(missing.exitCode, 1) << lost;
        Json row = Json::parse(lastLine(missing.out))["clips"][0];
        EXPECT_EQ(row["missing"], Json::array({part})) << lost;
        EXPECT_TRUE(row.contains("error")) << lost;
        std::vector<std::string> there;
        for (const Json& file : row["files"]) {
            EXPECT_EQ(file["size"], fs::file_size(file["path"].get<std::string>()));
            there.push_back(file["path"]);
        }
        const std::string next = std::string(lost) == "_001" ? "_002" : "_001";
        EXPECT_EQ(there, (std::vector<std::string>{card + "/A001_C001_0514AB" + next + ".R3D",
                                                   card + "/A001_C001_0514AB_003.R3D"}));
        const ProgramResult table = zanread({"verify", card});
        EXPECT_NE(table.out.find(", " + part + " (missing): "), std::string::npos) << table.out;
        fs::rename(card + "/lost", part);
    }
}

// A script may name a card twice, as card and card/, or a clip and its
// folder: each clip is checked once, each folder gets one generation.
TEST_F(ZanreadProgram, VerifyChecksAClipNamedTwiceOnce)
{
    const std::string card = freshDirectory("verify-twice");
    r3dclip::writeClip(card + "/A001_C001.r3d", smallClip(2));
    const ProgramResult result = zanread({"verify", card, card + "/", card + "/A001_C001.r3d",
                                          card + "/./A001_C001.r3d", "--mhl", "--json"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json report = Json::parse(result.out);
    ASSERT_EQ(report["clips"].size(), 1u) << report.dump();
    EXPECT_EQ(report["clips"][0]["frames"], 2);
    EXPECT_EQ(report["mhl"].size(), 1u) << report["mhl"].dump();
    EXPECT_EQ(historyOf(card)["chain"].size(), 1u);
}

TEST_F(ZanreadProgram, VerifySaysWhatSdkANikonFileNeeds)
{
    const std::string card = freshDirectory("verify-nev");
    r3dclip::writeClip(card + "/DSC_0001.nev", smallClip(2));
    const ProgramResult result = zanread({"verify", card});
    if (std::stoi(ROZ_R3DSDK_VERSION) >= 9) {
        EXPECT_EQ(result.exitCode, 0) << result.out; // RED's SDK reads them from 9.0 on
        return;
    }
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(
        result.out.find(
            ": LSNotAnR3DFile: the file is not a clip (Nikon N-RAW .nev files "
            "need RED's SDK 9.0 or later; the plug-in is built for RED SDK " ROZ_R3DSDK_VERSION
            ")\n"),
        std::string::npos)
        << result.out;
}

TEST_F(ZanreadProgram, VerifyKeepsAnAscMhlHistoryOfTheCard)
{
    ASSERT_EQ(::access(kSystemPython, X_OK), 0) << "the system python3 is missing";
    ASSERT_FALSE(findProgram("xxhsum").empty()) << "xxhsum is missing (scripts/deps installs it)";
    const std::string card = writtenCard("mhl-card");
    const std::vector<std::string> files = {"A001/A001_C001.r3d", "A001/A001_C002.r3d",
                                            "notes.txt"};

    ASSERT_EQ(zanread({"verify", card, "--mhl"}).exitCode, 0);
    Json history = historyOf(card);
    ASSERT_EQ(history["chain"].size(), 1u);
    const Json& link = history["chain"][0];
    EXPECT_EQ(link["sequence"], 1);
    EXPECT_EQ(link["c4"], link["c4_of_file"]);
    const std::string name = link["manifest"];
    EXPECT_EQ(name.rfind("mhl-card_", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 9), "_0001.mhl");
    const Json& manifest = history["manifests"][name];
    EXPECT_EQ(manifest["tool"], "zanread");
    EXPECT_EQ(manifest["process"], "in-place");
    ASSERT_EQ(manifest["entries"].size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const Json& entry = manifest["entries"][i];
        EXPECT_EQ(entry["path"], files[i]);
        EXPECT_EQ(entry["size"], fs::file_size(card + "/" + files[i]));
        EXPECT_EQ(entry["xxh64"], xxhsum(card + "/" + files[i])) << files[i];
        EXPECT_EQ(entry["action"], "original");
    }

    // Unchanged, every file is verified.
    ASSERT_EQ(zanread({"verify", card, "--mhl"}).exitCode, 0);
    history = historyOf(card);
    ASSERT_EQ(history["chain"].size(), 2u);
    EXPECT_EQ(history["chain"][1]["c4"], history["chain"][1]["c4_of_file"]);
    for (const std::string& file : files) {
        EXPECT_EQ(lastEntries(history)[file].first, "verified") << file;
    }

    // A byte of the notes flipped, a clip gone, a file come: each is named.
    flipByte(card + "/notes.txt", 2);
    fs::remove(card + "/A001/A001_C002.r3d");
    std::ofstream(card + "/A001/extra.txt") << "late\n";
    const ProgramResult changed = zanread({"verify", card, "--mhl"});
    EXPECT_EQ(changed.exitCode, 1);
    for (const char* line : {"1 verified, 1 failed, 1 missing, 1 new\n", "  failed: notes.txt\n",
                             "  missing: A001/A001_C002.r3d\n", "  new: A001/extra.txt\n"}) {
        EXPECT_NE(changed.out.find(line), std::string::npos) << line << changed.out;
    }
    history = historyOf(card);
    auto entries = lastEntries(history);
    EXPECT_EQ(entries["notes.txt"],
              std::make_pair(std::string("failed"), xxhsum(card + "/notes.txt")));
    EXPECT_EQ(entries["A001/extra.txt"].first, "original");
    EXPECT_EQ(entries.count("A001/A001_C002.r3d"), 0u);

    // Checked again, the changed notes are still failed against the hash
    // they had when good, not verified against the one found changed; put
    // right, they are verified.
    const ProgramResult again = zanread({"verify", card, "--mhl"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.out.find("  failed: notes.txt\n"), std::string::npos) << again.out;
    EXPECT_EQ(lastEntries(historyOf(card))["notes.txt"].first, "failed");
    flipByte(card + "/notes.txt", 2);
    zanread({"verify", card, "--mhl"});
    EXPECT_EQ(lastEntries(historyOf(card))["notes.txt"],
              std::make_pair(std::string("verified"), xxhsum(card + "/notes.txt")));

    // A manifest altered after it was written no longer matches its C4 id.
    const std::string firstManifest = card + "/ascmhl/" + name;
    flipByte(firstManifest, fs::file_size(firstManifest) - 20);
    const ProgramResult altered = zanread({"verify", card, "--mhl", "--json"});
    EXPECT_EQ(altered.exitCode, 1);
    const Json report = Json::parse(lastLine(altered.out));
    ASSERT_EQ(report["mhl"].size(), 1u);
    EXPECT_NE(report["mhl"][0]["problems"][0].get<std::string>().find("it was altered"),
              std::string::npos);

    // A chain that is not XML is an error naming it, and nothing is lost.
    std::ofstream(card + "/ascmhl/ascmhl_chain.xml") << "<ascmhldirectory";
    const ProgramResult unreadable = zanread({"verify", card, "--mhl"});
    EXPECT_EQ(unreadable.exitCode, 1);
    EXPECT_NE(unreadable.err.find("ascmhl_chain.xml is not well-formed XML"), std::string::npos)
        << unreadable.err;
}

TEST_F(ZanreadProgram, VerifyMhlNamesAFolderItCannotReadAndKeepsTheRest)
{
    ASSERT_EQ(::access(kSystemPython, X_OK), 0) << "the system python3 is missing";
    const std::string card = writtenCard("mhl-unreadable");
    const std::string shut = card + "/B001";
    fs::create_directories(shut);
    r3dclip::writeClip(shut + "/B001_C001.r3d", smallClip(2));
    ASSERT_EQ(zanread({"verify", card, "--mhl"}).exitCode, 0);

    fs::permissions(shut, fs::perms::none);
    ProgramLimits user;
    user.withoutReadingRights = true;
    if (runProgram("/bin/ls", {shut}, {}, user).exitCode == 0) {
        fs::permissions(shut, fs::perms::owner_all);
        GTEST_SKIP() << "this process cannot start a program held to permissions";
    }
    const ProgramResult result = zanread({"verify", card, "--mhl"}, {}, user);
    fs::permissions(shut, fs::perms::owner_all);
    EXPECT_EQ(result.exitCode, 1);
    const std::string why = "cannot read " + shut + ": Permission denied";
    EXPECT_NE(result.err.find("zanread: " + why + " (its clips are not checked)\n"),
              std::string::npos)
        << result.err;
    // The clips it can read have their rows, and the history its
    // generation: the folder's files neither hashed nor called missing.
    EXPECT_EQ(result.out.rfind("clip ", 0), 0u) << result.out;
    EXPECT_NE(result.out.find(card + "/A001/A001_C002.r3d "), std::string::npos) << result.out;
    for (const std::string& line :
         {std::string("3 verified, 0 failed, 0 missing, 0 new\n"),
          "  problem: " + why + " (its files are not in this generation)\n"}) {
        EXPECT_NE(result.out.find(line), std::string::npos) << line << result.out;
    }
    const Json history = historyOf(card);
    ASSERT_EQ(history["chain"].size(), 2u);
    EXPECT_EQ(history["chain"][1]["c4"], history["chain"][1]["c4_of_file"]);
    const auto entries = lastEntries(history);
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries.count("B001/B001_C001.r3d"), 0u);
    EXPECT_EQ(entries.at("notes.txt").first, "verified");

    // Readable again, the folder's files verify against the first generation.
    const ProgramResult again = zanread({"verify", card, "--mhl"});
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_EQ(lastEntries(historyOf(card)).at("B001/B001_C001.r3d").first, "verified");

    // A file that cannot be read is named in the same way, and the rest of
    // the folder is checked.
    const std::string notes = card + "/notes.txt";
    fs::permissions(notes, fs::perms::none);
    const ProgramResult shutFile = zanread({"verify", card, "--mhl"}, {}, user);
    fs::permissions(notes, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(shutFile.exitCode, 1);
    for (const std::string& line :
         {std::string("3 verified, 0 failed, 0 missing, 0 new\n"),
          "  problem: cannot read " + notes + ": Permission denied (not in this generation)\n"}) {
        EXPECT_NE(shutFile.out.find(line), std::string::npos)
            << line << shutFile.out << shutFile.err;
    }
    EXPECT_EQ(lastEntries(historyOf(card)).count("notes.txt"), 0u);
    ASSERT_EQ(zanread({"verify", card, "--mhl"}).exitCode, 0);
    EXPECT_EQ(lastEntries(historyOf(card)).at("notes.txt").first, "verified");
}

TEST_F(ZanreadProgram, ExportWritesAManifestOfWhatItWrote)
{
    ASSERT_EQ(::access(kSystemPython, X_OK), 0) << "the system python3 is missing";
    const std::string out = freshDirectory("export-mhl");
    std::ofstream(out + "/other.txt") << "not the export's\n";
    const ProgramResult exported =
        zanread({"export", clip(), out + "/shot.####.dpx", "--frames", "2-4", "--mhl", "-j", "2"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    const auto entries = lastEntries(historyOf(out));
    ASSERT_EQ(entries.size(), 3u);
    for (const char* file : {"shot.0002.dpx", "shot.0003.dpx", "shot.0004.dpx"}) {
        ASSERT_EQ(entries.count(file), 1u) << file;
        EXPECT_EQ(entries.at(file).second, xxhsum(out + "/" + file)) << file;
    }
    // A movie too; a shard's generation follows the one before.
    ASSERT_EQ(zanread({"export", clip(), out + "/proxy.mov", "--mhl"}).exitCode, 0);
    const Json history = historyOf(out);
    ASSERT_EQ(history["chain"].size(), 2u);
    EXPECT_EQ(lastEntries(history).begin()->first, "proxy.mov");
    EXPECT_EQ(lastEntries(history).begin()->second.second, xxhsum(out + "/proxy.mov"));
}

TEST_F(ZanreadProgram, AnExportOverADayAddsOneGenerationAFolder)
{
    ASSERT_EQ(::access(kSystemPython, X_OK), 0) << "the system python3 is missing";
    // Two clips and a file that is no clip: the day fails, and what it wrote
    // is sealed, one generation for the run.
    const std::string card = writtenCard("mhl-day-card");
    std::ofstream(card + "/A001/A001_C003.r3d") << "not a clip";
    const std::string out = freshDirectory("mhl-day");
    const ProgramResult movies = zanread({"export", card, out + "/{clip}.mov", "--mhl"});
    EXPECT_EQ(movies.exitCode, 1) << movies.err;
    Json history = historyOf(out);
    ASSERT_EQ(history["chain"].size(), 1u) << movies.err;
    auto entries = lastEntries(history);
    ASSERT_EQ(entries.size(), 2u);
    for (const char* file : {"A001_C001.mov", "A001_C002.mov"}) {
        ASSERT_EQ(entries.count(file), 1u) << file;
        EXPECT_EQ(entries.at(file),
                  std::make_pair(std::string("original"), xxhsum(out + "/" + file)));
    }
    EXPECT_NE(movies.err.find("ASC MHL generation 1 of " + out + ": 2 files in "),
              std::string::npos)
        << movies.err;

    // Plates of both clips in that folder: one more generation, of the
    // frames that were written.
    const ProgramResult plates =
        zanread({"export", card + "/A001/A001_C001.r3d", card + "/A001/A001_C002.r3d",
                 out + "/{clip}.####.png", "--frames", "1-2", "--mhl"});
    EXPECT_EQ(plates.exitCode, 1) << plates.err; // C002's frame 2 was dropped
    history = historyOf(out);
    ASSERT_EQ(history["chain"].size(), 2u) << plates.err;
    entries = lastEntries(history);
    EXPECT_EQ(entries.size(), 3u);
    for (const char* file : {"A001_C001.0001.png", "A001_C001.0002.png", "A001_C002.0001.png"}) {
        ASSERT_EQ(entries.count(file), 1u) << file;
        EXPECT_EQ(entries.at(file).second, xxhsum(out + "/" + file)) << file;
    }
}

} // namespace
