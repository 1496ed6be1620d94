/*
 * Builds the test clips, locates the program and its plug-in, and runs the program with controlled
 * arguments and environment. The suite set-up makes a directory and writes five clips into it; the
 * path functions derive each clip's name from that shared directory, so they work only between
 * suite set-up and tear-down. Before each test the plug-in's files are checked. A run then passes
 * through the argument and environment helpers to runProgram, and its last output line can be
 * parsed as JSON.
 */
#include "ZanreadProgram.h"

#include "ImageReadBack.h"

#include <r3dclip/ClipSpec.h>

#include <filesystem>
#include <memory>

namespace zanread_test {
namespace {

namespace fs = std::filesystem;

// Null outside a running suite. GoogleTest calls the suite set-up once for each suite derived from
// the fixture, so each gets its own clips.
std::unique_ptr<std::string> g_directory;

} // namespace

void ZanreadProgram::SetUpTestSuite()
{
    // Must come first: clip() and the other path functions dereference this pointer.
    g_directory = std::make_unique<std::string>(freshDirectory("clips"));
    r3dclip::ClipSpec spec;
    spec.width = kClipWidth;
    spec.height = kClipHeight;
    spec.frames = kClipFrames;
    spec.fps = 23.976f;
    r3dclip::writeClip(clip(), spec);

    r3dclip::ClipSpec damaged = spec;
    damaged.frames = 4;
    // Indices here count from 0, so 2 is the clip's third frame, and 3 and 12 below are the fourth
    // and thirteenth.
    damaged.corruptFrames = {2};
    r3dclip::writeClip(damagedClip(), damaged);

    r3dclip::ClipSpec twice = spec;
    twice.width = 128;
    twice.height = 72;
    twice.frames = 16;
    twice.corruptFrames = {3, 12};
    r3dclip::writeClip(twiceDamagedClip(), twice);

    r3dclip::ClipSpec longOne = spec;
    longOne.frames = kLongClipFrames;
    r3dclip::writeClip(longClip(), longOne);

    r3dclip::ClipSpec metadata;
    metadata.width = 128;
    metadata.height = 72;
    metadata.frames = 4;
    metadata.fps = 29.97f;
    metadata.meta = {{"user_camera_operator", kLatin1Operator}, {"production_note", kAwkwardNote}};
    metadata.frameMeta = {{"lens_note", kAwkwardNote}};
    r3dclip::writeClip(metadataClip(), metadata);
}

void ZanreadProgram::TearDownTestSuite()
{
    g_directory.reset();
}

void ZanreadProgram::SetUp()
{
    const bool built = fs::exists(fs::path(pluginDirectory()) / "roz_e3r.so") &&
                       fs::exists(fs::path(pluginDirectory()) / "REDR3D-x64.so");
    if (!built) {
        // Either branch leaves SetUp early, and GoogleTest then does not run the test's body.
        if (ZANREAD_PLUGIN_EXPECTED) {
            FAIL() << "the plug-in is part of this build but missing from " << pluginDirectory();
        }
        GTEST_SKIP() << "the plug-in roz_e3r.so is not built in this tree yet";
    }
}

const std::string& ZanreadProgram::directory()
{
    return *g_directory;
}

std::string ZanreadProgram::clip()
{
    return directory() + "/small.r3d";
}

std::string ZanreadProgram::damagedClip()
{
    return directory() + "/damaged.r3d";
}

std::string ZanreadProgram::twiceDamagedClip()
{
    return directory() + "/damaged-twice.r3d";
}

std::string ZanreadProgram::metadataClip()
{
    return directory() + "/metadata.r3d";
}

std::string ZanreadProgram::longClip()
{
    return directory() + "/long.r3d";
}

const std::string& ZanreadProgram::program()
{
    static const std::string path = ZANREAD_PROGRAM;
    return path;
}

const std::string& ZanreadProgram::pluginDirectory()
{
    static const std::string path = ZANREAD_PLUGIN_DIR;
    return path;
}

std::vector<std::string> ZanreadProgram::zanreadArguments(std::vector<std::string> arguments)
{
    // Inserted at the front, so the option precedes the command word and whatever the caller
    // passed.
    arguments.insert(arguments.begin(), {"--plugin-dir", pluginDirectory()});
    return arguments;
}

Environment ZanreadProgram::zanreadEnvironment(Environment environment)
{
    // emplace leaves an existing key alone, so a test that sets one of these variables itself
    // keeps its value.
    environment.emplace("DOZUDI3Z_ARGS", std::nullopt);
    environment.emplace("R3DSDKPATH", std::nullopt);
    environment.emplace("OCIO", std::nullopt); // a studio's config would change every picture
    return environment;
}

ProgramResult ZanreadProgram::zanread(std::vector<std::string> arguments, Environment environment,
                                      const ProgramLimits& limits)
{
    return runProgram(program(), zanreadArguments(std::move(arguments)),
                      zanreadEnvironment(std::move(environment)), limits);
}

Json ZanreadProgram::jsonOf(const ProgramResult& result)
{
    // A non-fatal check: parsing still goes ahead after a failed run, and throws if the last line
    // is not JSON.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return Json::parse(lastLine(result.out));
}

r3dclip::ClipSpec smallClip(int frames)
{
    r3dclip::ClipSpec spec;
    spec.width = 64;
    spec.height = 34;
    spec.frames = frames;
    return spec;
}

} // namespace zanread_test
