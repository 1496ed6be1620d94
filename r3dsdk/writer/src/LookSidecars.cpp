/*
 * Checks, records and writes out a clip's creative look: a CDL of ten numbers and a LUT file.
 * checkLook has to pass first, since lookItems and writeLookSidecars index the ten numbers without
 * testing the size. Both take file names from cdlFileName and lutFileName, so the items name the
 * files put beside the clip, provided lookItems is given the name that clipNameOf derives. An
 * empty cdl or lookLut leaves its part out. A look that fails the check comes back as text, a
 * failed write as an exception.
 */
#include "LookSidecars.h"

#include "r3dformat/Clip.h"
#include "r3dformat/LookItems.h"
#include "r3dimaging/CubeLut.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace r3dclip {

namespace {

constexpr int kIpp2 = 3;
constexpr std::size_t kCdlNumbers = 10;

// The bounds are inclusive, and one row covers a run of the ten numbers: offset starts at 3 and
// counts 3, so numbers 3 to 5.
struct CdlLimit
{
    const char* name;
    std::size_t first, count; // the numbers it bounds
    float lo, hi;
};

// RED's limits of IPP2's CDL.
constexpr CdlLimit kCdlLimits[] = {
    {"slope", 0, 3, 0, 2},
    {"offset", 3, 3, -1, 1},
    {"power", 6, 3, 0, 4},
    {"saturation", 9, 1, 0, 4},
};

// The numbers are grouped by function, then by colour: first = 3 gives the offsets of red, green
// and blue. first + 2 must lie within cdl.
std::array<float, 3> tripletAt(const std::vector<float>& cdl, std::size_t first)
{
    return {cdl[first], cdl[first + 1], cdl[first + 2]};
}

// The slash stays on, so a file name can be appended directly; a path without one gives "", which
// means the current folder.
std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string fileNameOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string xmlEscaped(const std::string& text)
{
    std::string out;
    // Each character of the source text is looked at once, so the & of an added entity is not
    // escaped again.
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The ASC's XML form of one colour decision (schema urn:ASC:CDL:v1.01).
std::string cdlDocument(const std::vector<float>& cdl, const std::string& id)
{
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<ColorDecisionList xmlns=\"urn:ASC:CDL:v1.01\">\n"
        << "  <ColorDecision>\n"
        << "    <ColorCorrection id=\"" << xmlEscaped(id) << "\">\n"
        << "      <SOPNode>\n"
        << "        <Slope>" << r3dformat::tripletText(tripletAt(cdl, 0)) << "</Slope>\n"
        << "        <Offset>" << r3dformat::tripletText(tripletAt(cdl, 3)) << "</Offset>\n"
        << "        <Power>" << r3dformat::tripletText(tripletAt(cdl, 6)) << "</Power>\n"
        << "      </SOPNode>\n"
        << "      <SatNode>\n"
        << "        <Saturation>" << r3dformat::numberText(cdl[9]) << "</Saturation>\n"
        << "      </SatNode>\n"
        << "    </ColorCorrection>\n"
        << "  </ColorDecision>\n"
        << "</ColorDecisionList>\n";
    return xml.str();
}

// Writes bytes to path through a temporary file beside it.
void writeFile(const std::string& path, const std::string& bytes)
{
    // Being in the same folder keeps the rename on one file system, so the target changes in one
    // step and a failed write leaves an earlier file as it was.
    const std::string temporary = path + ".partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        // Closing flushes the buffer, so a disk that fills up on the last bytes shows in the test
        // below.
        out.close();
        if (!out) {
            std::remove(temporary.c_str());
            throw std::runtime_error(path + ": cannot be written");
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw std::runtime_error(path + ": cannot be written");
    }
}

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!in) {
        throw std::runtime_error(path + ": cannot be read");
    }
    return bytes.str();
}

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    // Device and inode are compared instead of the text, so links and differently spelled paths
    // match. A file that does not exist matches nothing.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace

std::string clipNameOf(const std::string& path)
{
    std::string name = fileNameOf(path);
    name = name.substr(0, name.find_last_of('.'));
    // /a/NAME_001.R3D becomes NAME_001, then NAME. The test takes the full path, which still has
    // its extension. A name without a dot is kept whole.
    if (r3dformat::partNumberOf(path)) {
        name = name.substr(0, name.find_last_of('_'));
    }
    return name;
}

std::string cdlFileName(const std::string& clipName)
{
    return clipName + ".cdl";
}

std::string lutFileName(const ClipSpec& spec)
{
    return fileNameOf(spec.lookLut);
}

std::string checkLook(const ClipSpec& spec)
{
    if ((!spec.cdl.empty() || !spec.lookLut.empty()) && spec.colorVersion != kIpp2) {
        return "a look (CDL, creative LUT) is recorded by IPP2 clips only";
    }
    if (!spec.cdl.empty()) {
        if (spec.cdl.size() != kCdlNumbers) {
            return "a CDL is ten numbers: slope, offset and power of red, green and blue, then "
                   "saturation";
        }
        for (const CdlLimit& limit : kCdlLimits) {
            for (std::size_t i = limit.first; i < limit.first + limit.count; ++i) {
                const float v = spec.cdl[i];
                // NaN would pass both comparisons, hence isfinite. An offset of 1.5 at index 4
                // gives "CDL offset must be -1 to 1".
                if (!std::isfinite(v) || v < limit.lo || v > limit.hi) {
                    std::ostringstream why;
                    why << "CDL " << limit.name << " must be " << limit.lo << " to " << limit.hi;
                    return why.str();
                }
            }
        }
    }
    if (!spec.lookLut.empty()) {
        // The LUT is read here just to learn whether it can be used; writeLookSidecars later
        // copies the file's bytes.
        const auto read = r3dimaging::CubeLut::readFile(spec.lookLut);
        if (!read.lut) {
            return "look LUT " + read.error;
        }
    }
    return {};
}

std::vector<r3dformat::Item> lookItems(const ClipSpec& spec, const std::string& clipName)
{
    using r3dformat::Item;
    std::vector<Item> items;
    if (!spec.cdl.empty()) {
        items.push_back(Item::makeInt(r3dformat::kCdlDefaultEnabledItem, 1));
        items.push_back(Item::makeString(r3dformat::kCdlFilenameItem, cdlFileName(clipName)));
        // The triplets go through the same tripletText as in the CDL file, so both state the same
        // text.
        items.push_back(Item::makeString(r3dformat::kCdlSlopeItem,
                                         r3dformat::tripletText(tripletAt(spec.cdl, 0))));
        items.push_back(Item::makeString(r3dformat::kCdlOffsetItem,
                                         r3dformat::tripletText(tripletAt(spec.cdl, 3))));
        items.push_back(Item::makeString(r3dformat::kCdlPowerItem,
                                         r3dformat::tripletText(tripletAt(spec.cdl, 6))));
        items.push_back(Item::makeFloat(r3dformat::kCdlSaturationItem, spec.cdl[9]));
    }
    if (!spec.lookLut.empty()) {
        items.push_back(Item::makeString(r3dformat::kLut3dItem, lutFileName(spec)));
        items.push_back(Item::makeInt(r3dformat::kLut3dDefaultEnabledItem, 1));
    }
    return items;
}

void writeLookSidecars(const ClipSpec& spec, const std::string& clipPath)
{
    const std::string folder = folderOf(clipPath);
    const std::string clipName = clipNameOf(clipPath);
    if (!spec.cdl.empty()) {
        writeFile(folder + cdlFileName(clipName), cdlDocument(spec.cdl, clipName));
    }
    if (!spec.lookLut.empty()) {
        const std::string target = folder + lutFileName(spec);
        // A target that does not exist yet counts as different and is copied.
        if (!sameFile(spec.lookLut, target)) {
            // The whole LUT is in memory before the temporary file is opened.
            writeFile(target, fileBytes(spec.lookLut));
        }
    }
}

} // namespace r3dclip
