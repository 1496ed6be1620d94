// The description of a movie that a reader fills in when it opens one.
#pragma once

#include <ZanFB/FrameBuffer.h>

namespace ZanMovie {

struct ZAN_API MovieInfo : public ZanFB::FBInfo
{
    bool video = false;
    bool audio = false;
    int start = 0;
    int end = 0;
    int inc = 1;
    float fps = 0.0f;
    double audioSampleRate = 0.0;
    int audioChannels = 0;
    bool hostFlag = false;
};

} // namespace ZanMovie
