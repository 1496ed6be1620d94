// export to a movie (OUT.mov, OUT.mp4): editorial proxies. The clip's
// frames decode in parallel (-j), each is taken to display code values
// through the colour transform (Rec.1886 on Rec.709 by default), scaled
// and converted for the codec on the thread that decoded it, and the
// pictures are encoded in the clip's order by one writer while the next
// frames decode. The movie is written under a temporary name and renamed
// when complete: a failed frame stops it and leaves nothing under the
// final name.
#pragma once

#include "CommandLine.h"
#include "PluginHost.h"

#include <ostream>

namespace zanread {

int runMovieExport(const Invocation& invocation, const PluginSession& plugin, std::ostream& out);

} // namespace zanread
