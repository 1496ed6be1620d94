// The host's names of colour spaces and transfer functions. Readers label
// frame buffers with these texts and never spell them themselves.
#pragma once

#include <ZanExc/Api.h>

#include <string>

namespace ZanFB {
namespace ColorSpace {

ZAN_API const std::string& ACES();
ZAN_API const std::string& AdobeRGB();
ZAN_API const std::string& DragonColor();
ZAN_API const std::string& DragonColor2();
ZAN_API const std::string& Linear();
ZAN_API const std::string& Rec2020();
ZAN_API const std::string& Rec709();
ZAN_API const std::string& RedColor();
ZAN_API const std::string& RedColor2();
ZAN_API const std::string& RedColor3();
ZAN_API const std::string& RedColor4();
ZAN_API const std::string& RedLog();
ZAN_API const std::string& RedLogFilm();
ZAN_API const std::string& RedSpace();
ZAN_API const std::string& RedWideGamut();
ZAN_API const std::string& sRGB();

} // namespace ColorSpace
} // namespace ZanFB
