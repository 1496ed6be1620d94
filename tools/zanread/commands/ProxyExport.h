// export to a movie (OUT.mov, OUT.mp4): editorial proxies, one a clip. A
// clip's frames decode in parallel (-j), each is taken to display code
// values through the colour transform (Rec.1886 on Rec.709 by default),
// scaled and converted for the codec on the thread that decoded it, and
// the pictures are encoded in the clip's order while later frames decode.
// A frame that does not decode is a placeholder in its place (unless
// --fail-fast). The movie is written under a temporary name and renamed
// when complete: a failed run leaves nothing under the final name.
#pragma once

#include "CommandLine.h"
#include "OutputTemplate.h"
#include "PluginHost.h"

#include <ostream>

namespace zanread {

// output: OUT_PATTERN, one movie for each clip of the sources.
int runMovieExport(const Invocation& invocation, const PluginSession& plugin,
                   const OutputTemplate& output, std::ostream& out);

} // namespace zanread
