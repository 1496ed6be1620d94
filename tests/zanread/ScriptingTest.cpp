// zanread driven by scripts: what standard output holds when it cannot be
// written, and the one document a run over several sources gives, read
// back by the JSON and CSV readers a script would use.

#include "CsvRead.h"
#include "ImageReadBack.h"
#include "RunProgram.h"
#include "ZanreadProgram.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

namespace {

using namespace zanread_test;

// A report cut short by a full disk (here a file-size limit on the file
// standard output goes to) is a failed run, said on standard error, never
// a cut table with status 0.
TEST_F(ZanreadProgram, StandardOutputThatCannotBeWrittenFailsTheRun)
{
    ProgramLimits small;
    small.fileSize = 64; // shorter than each report, longer than the message
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"meta", clip(), "--csv"},
          std::vector<std::string>{"info", clip(), "--json"},
          std::vector<std::string>{"verify", clip(), "--json"},
          std::vector<std::string>{"info", "--help"}}) {
        const ProgramResult cut = zanread(command, {}, small);
        EXPECT_EQ(cut.exitCode, 1) << command[0] << ": " << cut.err;
        EXPECT_EQ(lastLine(cut.err), "zanread: cannot write standard output: File too large")
            << command[0];
    }
}

// Over several sources the report is one document whatever became of the
// clips: an array (a CSV table with its header) even when none could be read.
TEST_F(ZanreadProgram, SeveralSourcesGiveOneDocumentEvenWhenNoClipReads)
{
    const std::string folder = freshDirectory("no-clip-reads");
    const std::vector<std::string> sources = {folder + "/a.r3d", folder + "/b.r3d"};
    for (const std::string& source : sources) {
        std::ofstream(source) << "not a clip";
    }
    const auto run = [&](std::vector<std::string> words) {
        words.insert(words.begin() + 1, sources.begin(), sources.end());
        return zanread(words);
    };
    for (const char* command : {"info", "meta"}) {
        const ProgramResult json = run({command, "--json"});
        EXPECT_EQ(json.exitCode, 1) << json.err;
        ASSERT_TRUE(Json::accept(json.out)) << command << ": '" << json.out << "'";
        EXPECT_EQ(Json::parse(json.out), Json::array()) << command;
    }
    const ProgramResult csv = run({"meta", "--csv"});
    EXPECT_EQ(csv.exitCode, 1) << csv.err;
    const auto table = parseCsv(csv.out);
    ASSERT_EQ(table.size(), 1u) << csv.out;
    EXPECT_EQ(table[0].at(0), "clip");
}

// A pipe handed over as a clip (a named one without a writer, a shell's
// <(...)) is refused at once: a clip is read at random places, and opening
// the named pipe would wait for ever.
TEST_F(ZanreadProgram, APipeIsRefusedAsAClipAtOnce)
{
    const std::string pipe = freshDirectory("pipe") + "/A001_C001.r3d";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    ProgramLimits bounded;
    bounded.killAfterSeconds = 20;
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"info", pipe, "--json"},
          std::vector<std::string>{"frame", pipe, "1", "--json"}}) {
        const ProgramResult refused = zanread(command, {}, bounded);
        EXPECT_FALSE(refused.outlived) << command[0];
        EXPECT_EQ(refused.exitCode, 1) << command[0];
        EXPECT_EQ(refused.err, "cannot read " + pipe + ": it is a pipe, not a clip\n")
            << command[0];
        EXPECT_EQ(refused.out, "") << command[0];
    }
}

// -j as a script may compute it: the largest number it takes runs no more
// readers or threads than there are frames, for every command that takes it.
TEST_F(ZanreadProgram, TheLargestJobCountRunsAsManyAsTheFrames)
{
    const std::string out = freshDirectory("largest-jobs");
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"verify", clip()}, std::vector<std::string>{"meta", clip()},
          std::vector<std::string>{"export", clip(), out + "/f.#.dpx"},
          std::vector<std::string>{"sheet", clip(), out + "/sheet.png"}}) {
        std::vector<std::string> words = command;
        words.insert(words.end(), {"-j", "2147483647"});
        const ProgramResult result = zanread(words);
        EXPECT_EQ(result.exitCode, 0) << command[0] << ": " << result.err;
    }
    EXPECT_EQ(listDirectory(out).size(), kClipFrames + 1u);
}

} // namespace
