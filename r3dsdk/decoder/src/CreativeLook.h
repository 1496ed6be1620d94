// The look a clip recorded for IPP2's creative stage, and the creative LUTs
// it has loaded: its own, named by its items, and any a caller asked for.
#pragma once

#include "ColorVersions.h"

#include <r3dformat/Clip.h>
#include <r3dimaging/CubeLut.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace r3dsdk_detail {

// Every LUT a clip loaded, kept until the clip is closed, so that a LUT
// handed out stays valid while any decode may use it. Loads may come from
// several threads at once.
class CreativeLuts
{
  public:
    // folder: the clip's, ending in '/', where a bare file name is looked for.
    explicit CreativeLuts(std::string folder);

    // The LUT of that file, read on its first load; null when it cannot be
    // read as one (a file that fails is tried again on the next load).
    const r3dimaging::CubeLut* load(const std::string& fileNameOrPath);

  private:
    std::string m_folder;
    std::mutex m_mutex;
    std::vector<std::pair<std::string, std::unique_ptr<const r3dimaging::CubeLut>>> m_loaded;
};

// The clip's recorded look: its CDL (clipped to RED's limits; the identity
// when it records none, or none that reads), on by default unless its
// items say otherwise, and the LUT its items name, loaded through luts, on
// as they say.
CreativeSettings recordedCreativeLook(const r3dformat::ClipFile& file, CreativeLuts& luts);

} // namespace r3dsdk_detail
