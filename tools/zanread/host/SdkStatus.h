// RED's status numbers as the plug-in prints them, with RED's names and a
// few plain words each, so that "error code: 6" says what went wrong.
#pragma once

#include <optional>
#include <string>

namespace zanread {

// Which of the SDK's status enumerations a number belongs to.
enum class StatusKind
{
    Initialize, // InitializeSdk: "R3DSDK: Fail to initialize sdk: error code=N"
    Load,       // Clip::LoadFrom
    Decode,     // DecodeVideoFrame: "RED: decode failed at frame F, error code: N"
};

// "DSDecodeFailed: the frame is damaged"; "status N" for a number RED does
// not name.
std::string statusMeaning(StatusKind kind, int status);

// For a line the plug-in printed or threw, the line zanread adds below it
// that explains its status number: "zanread: error code: 6 (DSDecodeFailed:
// the frame is damaged)". None for a line without a status number.
std::optional<std::string> explainStatusLine(const std::string& line);

// What became of a frame that did not decode, from the status in the
// plug-in's message ("RED: decode failed at frame F, error code: N"):
// "dropped" (DSIsDroppedFrame: the camera recorded no picture),
// "damaged" (DSDecodeFailed), or "unreadable" for any other reason.
std::string frameFault(const std::string& message);

} // namespace zanread
