/*
 * Decides which parts of a clip's recorded look a decode applies, and writes the texts for the CDL
 * and for a LUT that did not load. creativeStageRuns answers the question that appliedLook takes
 * as stageRuns; nothing here keeps state.
 */
#include "Look.h"

namespace ZanMovie {

const char lookCdlAttribute[] = "RED/Decode/CDL";
const char lookLutAttribute[] = "RED/Decode/CreativeLUT";

namespace {

constexpr int ipp2 = 3;

} // namespace

bool creativeStageRuns(int version, bool integerOutput)
{
    return version == ipp2 && integerOutput;
}

AppliedLook appliedLook(const RecordedLook& recorded, std::int32_t look, bool stageRuns)
{
    AppliedLook applied;
    applied.asShot = look != lookNone && stageRuns;
    // An identity CDL arrives as an empty text, so it counts as not applied even when on.
    applied.cdl = applied.asShot && recorded.cdlOn && !recorded.cdl.empty();
    applied.lut = applied.asShot && recorded.lutOn && recorded.lutLoaded;
    return applied;
}

std::string cdlText(const float (&numbers)[10])
{
    std::string text;
    for (float number : numbers) {
        text += (text.empty() ? "" : " ") + decimalText(number);
    }
    return text;
}

std::string unloadedLutNotice(const std::string& path, const std::string& lutName)
{
    return "DozudI3Z: " + path + " records the creative LUT " + lutName +
           ", which the SDK could not load: it is not applied";
}

} // namespace ZanMovie
