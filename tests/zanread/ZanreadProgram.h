// The fixture of the tests that run zanread as a user does: the built
// program, the plug-in it loads with the host's module loader, the stand-in
// SDK's decoder, and clips made by the clip writer.
#pragma once

#include "RunProgram.h"

#include <nlohmann/json.hpp>
#include <r3dclip/ClipSpec.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zanread_test {

using Json = nlohmann::json;

// The shared clip is 256x136: quarter resolution (the reader's default) is
// 64x34, eighth resolution 32x17.
inline constexpr int kClipWidth = 256;
inline constexpr int kClipHeight = 136;
inline constexpr int kClipFrames = 6;
inline constexpr int kLongClipFrames = 120;

// Metadata a camera may hand over: an operator typed in Latin-1 and a note
// with separators, quotes and a line break.
inline const std::string kLatin1Operator = "Ren\xe9"
                                           "e";
inline const std::string kAwkwardNote = "Scene 4, take \"3\"\nsecond line";

// A small clip of frames frames, 64x34, the clip writer's defaults
// otherwise: what most tests write for themselves.
r3dclip::ClipSpec smallClip(int frames);

class ZanreadProgram : public ::testing::Test
{
  public:
    static const std::string& program();
    static const std::string& pluginDirectory();

  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static const std::string& directory();
    // 23.976 fps, kClipFrames frames.
    static std::string clip();
    // 4 frames; frame 3's pictures are damaged.
    static std::string damagedClip();
    // 128x72, 16 frames; frames 4 and 13 are damaged.
    static std::string twiceDamagedClip();
    // 128x72 at 29.97 fps, 4 frames, with kLatin1Operator as the clip's
    // "user_camera_operator" and kAwkwardNote as "production_note" and as the
    // frames' "lens_note".
    static std::string metadataClip();
    // kLongClipFrames frames of the shared clip's size.
    static std::string longClip();

    // zanread with --plugin-dir, so that no variable of the caller's
    // environment chooses another plug-in or its settings.
    static ProgramResult zanread(std::vector<std::string> arguments, Environment environment = {},
                                 const ProgramLimits& limits = {});
    static std::vector<std::string> zanreadArguments(std::vector<std::string> arguments);
    static Environment zanreadEnvironment(Environment environment = {});

    static Json jsonOf(const ProgramResult& result);
};

} // namespace zanread_test
