/*
 * Gives every colour space name one shared string object. The macro turns a function name and its
 * text into an accessor that holds a function-local static, so the string is built on the first
 * call, with no dependence on start-up order, and concurrent first calls are handled by the
 * language. The macro is undefined at the end so that it does not leak further.
 */
#include <ZanFB/ColorSpace.h>

namespace ZanFB {
namespace ColorSpace {

// Each name is one object for the life of the process, so callers may keep
// references to it.
#define ZAN_COLOR_SPACE_NAME(function, text)                                                       \
    const std::string& function()                                                                  \
    {                                                                                              \
        static const std::string name(text);                                                       \
        return name;                                                                               \
    }

// The function name and the text may differ: RedWideGamut() returns "RED Wide Gamut RGB".
ZAN_COLOR_SPACE_NAME(ACES, "ACES")
ZAN_COLOR_SPACE_NAME(AdobeRGB, "Adobe RGB")
ZAN_COLOR_SPACE_NAME(DragonColor, "DRAGONcolor")
ZAN_COLOR_SPACE_NAME(DragonColor2, "DRAGONcolor2")
ZAN_COLOR_SPACE_NAME(Linear, "Linear")
ZAN_COLOR_SPACE_NAME(Rec2020, "Rec2020")
ZAN_COLOR_SPACE_NAME(Rec709, "Rec709")
ZAN_COLOR_SPACE_NAME(RedColor, "REDcolor")
ZAN_COLOR_SPACE_NAME(RedColor2, "REDcolor2")
ZAN_COLOR_SPACE_NAME(RedColor3, "REDcolor3")
ZAN_COLOR_SPACE_NAME(RedColor4, "REDcolor4")
ZAN_COLOR_SPACE_NAME(RedLog, "RED Log")
ZAN_COLOR_SPACE_NAME(RedLogFilm, "RED Log Film")
ZAN_COLOR_SPACE_NAME(RedSpace, "REDspace")
ZAN_COLOR_SPACE_NAME(RedWideGamut, "RED Wide Gamut RGB")
ZAN_COLOR_SPACE_NAME(sRGB, "sRGB")

#undef ZAN_COLOR_SPACE_NAME

} // namespace ColorSpace
} // namespace ZanFB
