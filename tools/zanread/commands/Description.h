// What zanread reports, as JSON objects with the keys other tools read; the
// text output is drawn from the same objects.
#pragma once

#include "Json.h"

#include <ZanFB/FrameBuffer.h>
#include <ZanMovie/MovieIO.h>
#include <ZanMovie/MovieInfo.h>

#include <ostream>

namespace zanread {

// The descriptor: name, version, about, types.
Json describeFormats(const ZanMovie::MovieIO& io);
// A movie description: its fields, with the clip's own picture size after
// the size for the settings, then the proxy's attributes and colour. Data
// type and orientation are given by name.
Json describeMovie(const ZanMovie::MovieInfo& info, int clipWidth, int clipHeight);
// A decoded frame: the frame number as requested, then the frame buffer's
// identifier, shape, attributes and colour description.
Json describeFrame(int requestedFrame, const ZanFB::FrameBuffer& frame);

// "top-left" (first row at the top) or "bottom-left".
std::string orientationName(ZanFB::FrameBuffer::Orientation orientation);

// One "key: value" line per member, objects as indented "name = value"
// lines, arrays on one line. Independent of the process's locale.
void printText(std::ostream& out, const Json& object);

} // namespace zanread
