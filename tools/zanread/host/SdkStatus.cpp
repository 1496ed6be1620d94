/*
 * Puts RED's status numbers into words by looking them up in three constant tables, one for each
 * enumeration. A line of the plug-in's text goes first through statusIn, which takes the number
 * out and tells from the wording before it which enumeration it belongs to. explainStatusLine then
 * words the number through statusMeaning, while frameFault reduces it to a single word for the
 * frame. Nothing here changes after start, so the functions can be called in any order.
 */
#include "SdkStatus.h"

#include <algorithm>
#include <cstdlib>

namespace zanread {
namespace {

struct StatusEntry
{
    int number;
    const char* name;
    const char* meaning;
    // Null for a status that says nothing about the frame itself; frameFault then answers
    // "unreadable".
    const char* fault = nullptr; // a decode's: what became of the frame
};

// RED's own names and numbers; 2 of the decode statuses was
// DSBytesPerRowInvalid until RED's SDK 8.6 removed it.
const StatusEntry kInitializeStatuses[] = {
    {0, "ISInitializeOK", "the SDK started"},
    {1, "ISLibraryNotLoaded", "the SDK's library was not loaded"},
    {2, "ISR3DSDKLibraryNotFound", "no loadable REDR3D-x64.so beside the plug-in"},
    {3, "ISRedCudaLibraryNotFound", "RED's CUDA library was not found"},
    {4, "ISRedOpenCLLibraryNotFound", "RED's OpenCL library was not found"},
    {5, "ISR3DDecoderLibraryNotFound", "RED's decoder library was not found"},
    {6, "ISLibraryVersionMismatch", "REDR3D-x64.so is of another SDK release than the plug-in"},
    {7, "ISInvalidR3DSDKLibrary", "REDR3D-x64.so beside the plug-in is not RED's decoder"},
    {8, "ISInvalidRedCudaLibrary", "RED's CUDA library is not valid"},
    {9, "ISInvalidRedOpenCLLibrary", "RED's OpenCL library is not valid"},
    {10, "ISInvalidR3DDecoderLibrary", "RED's decoder library is not valid"},
    {11, "ISRedCudaLibraryInitializeFailed", "RED's CUDA library did not start"},
    {12, "ISRedOpenCLLibraryInitializeFailed", "RED's OpenCL library did not start"},
    {13, "ISR3DDecoderLibraryInitializeFailed", "RED's decoder library did not start"},
    {14, "ISR3DSDKLibraryInitializeFailed", "REDR3D-x64.so did not start"},
    {15, "ISInvalidPath", "the plug-in's folder is not a usable path"},
    {16, "ISInternalError", "the SDK failed inside"},
    {17, "ISRedMetalLibraryNotFound", "RED's Metal library was not found"},
    {18, "ISInvalidRedMetalLibrary", "RED's Metal library is not valid"},
    {19, "ISRedMetalLibraryInitializeFailed", "RED's Metal library did not start"},
    {20, "ISMetalNotAvailable", "Metal is not available"},
};

// No entry of kMarkers leads to this table: it is reached only when a caller passes
// StatusKind::Load to statusMeaning.
const StatusEntry kLoadStatuses[] = {
    {0, "LSClipLoaded", "the clip loaded"},
    {1, "LSPathNotFound", "there is no such file"},
    {2, "LSFailedToOpenFile", "the file cannot be opened"},
    {3, "LSNotAnR3DFile", "the file is not a clip"},
    {4, "LSClipIsEmpty", "the clip has no video frames"},
    {5, "LSOutOfMemory", "out of memory"},
    {6, "LSUnknownError", "the SDK did not say why"},
    {7, "LSNoClipOpen", "no clip is open"},
    {8, "LSNotInitialized", "the SDK was not started"},
};

const StatusEntry kDecodeStatuses[] = {
    {0, "DSDecodeOK", "the frame decoded"},
    {1, "DSOutputBufferInvalid", "the frame buffer does not fit the decode"},
    {2, "DSBytesPerRowInvalid", "the row length does not fit the decode"},
    {3, "DSRequestOutOfRange", "there is no such frame"},
    {4, "DSInvalidParameter", "the SDK refuses a decode setting"},
    {5, "DSIsDroppedFrame", "the camera dropped this frame", "dropped"},
    {6, "DSDecodeFailed", "the frame is damaged", "damaged"},
    {7, "DSOutOfMemory", "out of memory"},
    {8, "DSUnknownError", "the SDK did not say why"},
    {9, "DSNoClipOpen", "no clip is open"},
    {10, "DSCannotReadFromFile", "the clip cannot be read from its file"},
    {11, "DSInvalidPixelType", "this SDK cannot decode to the pixel type asked for"},
    {12, "DSNotAnHDRxClip", "HDRx settings were given for a clip without HDRx"},
    {13, "DSCancelled", "the decode was cancelled"},
    {14, "DSUnsupportedClipFormat", "this SDK cannot decode the clip's format"},
    {15, "DSParameterUnsupported", "this SDK does not support a decode setting"},
    {16, "DSDecoderNotOpened", "the decoder is not open"},
};

// Rows are matched by their number, not by their place, so a table may have gaps or stand in any
// order. The pointer returned is into a table of static lifetime, so it stays valid; null means
// the number is not listed.
template <std::size_t N> const StatusEntry* find(const StatusEntry (&table)[N], int status)
{
    for (const StatusEntry& entry : table) {
        if (entry.number == status) {
            return &entry;
        }
    }
    return nullptr;
}

// How the plug-in prints a status: the text before the number, and which
// enumeration the number is from.
struct StatusMarker
{
    // The punctuation is part of the text and is all that tells the two kinds apart: "=" for a
    // start, ": " for a decode.
    const char* marker;
    StatusKind kind;
};

// Tried in this order: a line that holds both texts, each with a number, gives the Initialize one.
const StatusMarker kMarkers[] = {
    {"error code=", StatusKind::Initialize},
    {"error code: ", StatusKind::Decode},
};

struct StatusIn
{
    // Points into kMarkers, so it outlives the line that was searched.
    const StatusMarker* marker;
    int number;
};

// The first status number a line holds, after one of the markers.
std::optional<StatusIn> statusIn(const std::string& line)
{
    for (const StatusMarker& marker : kMarkers) {
        const std::size_t at = line.find(marker.marker);
        if (at == std::string::npos) {
            continue;
        }
        const std::size_t digits = at + std::char_traits<char>::length(marker.marker);
        // find_first_not_of gives npos when the digits run to the end of the line, and min turns
        // that into the length. For "error code: 6" digits is 12 and end is 13, which leaves "6".
        const std::size_t end = std::min(line.find_first_not_of("0123456789", digits), line.size());
        // Nine digits at most keep the value within an int, since atoi has no defined result
        // beyond it. No digits at all, as in "error code: -1", is no status either, and the next
        // marker is tried.
        if (end == digits || end - digits > 9) {
            continue;
        }
        return StatusIn{&marker, std::atoi(line.substr(digits, end - digits).c_str())};
    }
    return std::nullopt;
}

} // namespace

std::string statusMeaning(StatusKind kind, int status)
{
    const StatusEntry* entry = nullptr;
    switch (kind) {
    case StatusKind::Initialize:
        entry = find(kInitializeStatuses, status);
        break;
    case StatusKind::Load:
        entry = find(kLoadStatuses, status);
        break;
    case StatusKind::Decode:
        entry = find(kDecodeStatuses, status);
        break;
    }
    // Reached by a number that the table of its kind lacks: 99 as a decode status gives "status
    // 99, which RED's SDK does not name".
    if (entry == nullptr) {
        return "status " + std::to_string(status) + ", which RED's SDK does not name";
    }
    return std::string(entry->name) + ": " + entry->meaning;
}

std::optional<std::string> explainStatusLine(const std::string& line)
{
    const std::optional<StatusIn> status = statusIn(line);
    if (!status) {
        return std::nullopt;
    }
    // The marker is repeated as the plug-in printed it, so the added line can be matched to its
    // own: "error code=2" is answered with "zanread: error code=2 (ISR3DSDKLibraryNotFound: ...)".
    return "zanread: " + std::string(status->marker->marker) + std::to_string(status->number) +
           " (" + statusMeaning(status->marker->kind, status->number) + ")";
}

std::string frameFault(const std::string& message)
{
    const std::optional<StatusIn> status = statusIn(message);
    // The kind must be checked before the number is used: 5 after "error code=" is a missing
    // decoder library, not a dropped frame.
    if (status && status->marker->kind == StatusKind::Decode) {
        if (const StatusEntry* entry = find(kDecodeStatuses, status->number)) {
            if (entry->fault != nullptr) {
                return entry->fault;
            }
        }
    }
    // Every other case ends here: no number in the message, a start status, an unlisted number, or
    // a decode status without a fault word.
    return "unreadable";
}

} // namespace zanread
