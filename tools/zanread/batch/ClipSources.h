// The clips a command works on, found in its sources: clips named one by
// one, folders and whole camera cards, searched recursively (a linked
// folder as the folder it is, each folder once).
//
// A camera records a long clip as parts in one folder, STEM_001.R3D,
// STEM_002.R3D, ... (three digits): they are one clip, named STEM and
// opened at its first part. Nikon's files (N-RAW .nev, R3D NE such as
// DSC_0001.R3D) hold one clip each and are never grouped. In folders, files
// ending in .r3d or .nev (in any case) are clips; anything else, and every
// hidden file or folder (a name starting with '.'), is passed over and
// counted. A folder inside a source that cannot be read is named, so that
// its clips are not left out unsaid. A file named on its own is taken as a
// clip whatever its name; a part named on its own is its clip, opened at
// that part (RED's SDK loads a whole clip from any part), its other parts
// found in its folder; a clip named twice, or by two of its parts, is read
// once.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zanread {

struct FoundClip
{
    std::string path;               // the file to open: the clip's first part
    std::string name;               // the clip's name: "A001_C001_0514AB", "DSC_0001"
    std::vector<std::string> parts; // every file of the clip, in order
};

struct FoundSources
{
    std::vector<FoundClip> clips; // each source's in path order, each clip once
    int passedOver = 0;           // files in the folders that are not clips
    bool folders = false;         // whether a source was a folder
    // Folders in the sources that could not be read, each "cannot read X:
    // why": their clips, if any, are not among the clips.
    std::vector<std::string> unreadable;
};

// A folder that holds no clip: "no clips in X (3 files passed over)".
class NoClipsError : public std::runtime_error
{
  public:
    NoClipsError(const std::string& what, std::vector<std::string> unreadable)
        : std::runtime_error(what), m_unreadable(std::move(unreadable))
    {}
    // The folders in it that could not be read, as FoundSources names them.
    const std::vector<std::string>& unreadable() const noexcept { return m_unreadable; }

  private:
    std::vector<std::string> m_unreadable;
};

// Throws std::runtime_error naming a source that is not there or a folder
// source that cannot be read ("cannot read X: there is no such file"),
// NoClipsError for a folder that holds no clip.
FoundSources findClips(const std::vector<std::string>& sources);

// A part's clip name and number: "A001_C001_0514AB_002.R3D" is part 2 of
// "A001_C001_0514AB". None for any other name.
struct PartName
{
    std::string clip;
    int part = 0;
};
std::optional<PartName> partNameOf(const std::string& fileName);

// The parts a clip in parts lacks below its last one found, as paths beside
// its parts: "A001_C001_0514AB_002.R3D" when _001 and _003 are there. None
// for a clip of one file.
std::vector<std::string> missingPartsOf(const FoundClip& clip);

} // namespace zanread
