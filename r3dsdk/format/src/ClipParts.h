// Where a clip's files are: a camera names the parts of a clip
// NAME_001.R3D, NAME_002.R3D, ... in one folder, and puts its sidecars
// beside them under the clip's name (NAME.RMD) or the name a clip item
// gives (a creative LUT's .cube).
#pragma once

#include "r3dformat/Clip.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace r3dformat::detail {

// A path whose file name is STEM_NNN.EXT, NNN from 001 to 999 and EXT r3d in
// any case.
struct PartName
{
    std::string folder;    // as the path gives it, empty for none
    std::string stem;      // A001_C001_0514AB
    std::string extension; // ".R3D", as the path writes it
    std::uint32_t number = 0;

    std::string pathOf(std::uint32_t part) const;
};
std::optional<PartName> partNameOf(const std::string& path);

// The file name of path, and its name without the extension.
std::string fileNameOf(const std::string& path);
std::string clipNameOf(const std::string& path);

// What one read of a folder finds.
struct FolderListing
{
    std::vector<std::uint32_t> partNumbers; // of STEM_NNN.EXT, EXT exactly as given
    std::vector<ClipMember> sidecars;       // in name order
};

// Reads folder ("dir/", or empty for the current one). `parts` names the
// parts to look for, or none; the sidecars are those named clipName with a
// sidecar's extension in any case (.RMD, .cdl, .cube, .wav). False when the
// folder cannot be read.
bool listFolder(const std::string& folder, const PartName* parts, const std::string& clipName,
                FolderListing& out);

// Where the folder cannot be listed (one that may be entered but not
// read): the numbers of the parts there, asked for one by one from 1 until
// one past `parts.number` is missing.
std::vector<std::uint32_t> probePartNumbers(const PartName& parts);

// Adds to the listing's sidecars each bare file name an item gives that is
// a regular file in folder and not listed yet (a creative LUT's .cube is
// named by the LUT, not by the clip).
void addNamedSidecars(const std::string& folder,
                      const std::vector<std::pair<std::string, FileRole>>& names,
                      FolderListing& listing);

} // namespace r3dformat::detail
