/*
 * Parses the size options and hands the resizing itself to a separately loaded module.
 * parseOutputSize turns an option's text into a checked OutputSize. resizeFrame flattens a
 * finished Framing into plain integers and calls the module's C function, which loadResizer looks
 * up on first use. Failures from the module arrive as a return code and text, and are thrown from
 * here.
 */
#include "Resize.h"

#include "FrameRange.h"
#include "Framing.h"
#include "UsageError.h"

#include "ProgramModule.h"
#include "ResizeModule.h"

#include <stdexcept>

namespace zanread {
namespace {

using FB = ZanFB::FrameBuffer;

// The limit is inclusive and holds for each side alone, not for the area.
constexpr int kLargestSide = 32768;

// The resampling module beside the program's libraries, loaded once.
ResizeFunction loadResizer()
{
    // A failed lookup is kept as well: later calls throw again without another attempt.
    static const auto function = reinterpret_cast<ResizeFunction>(
        programModuleFunction(kResizeModuleFileName, kResizeFunctionName).function);
    if (function == nullptr) {
        throw std::runtime_error(std::string("cannot resize: ") + kResizeModuleFileName +
                                 " could not be loaded from the program's lib folder");
    }
    return function;
}

} // namespace

OutputSize parseOutputSize(const std::string& text, const std::string& option)
{
    // Any option other than the three named here counts as a stretch.
    const bool widthOnly = option == "--width";
    const SizeRule rule = widthOnly            ? SizeRule::Width
                          : option == "--fit"  ? SizeRule::Fit
                          : option == "--fill" ? SizeRule::Fill
                                               : SizeRule::Stretch;
    const std::size_t x = text.find('x');
    if (x == std::string::npos) {
        throw UsageError(option + " takes WIDTHxHEIGHT, not '" + text + "'");
    }
    OutputSize size;
    size.rule = rule;
    size.width = parseInteger(text.substr(0, x), option + "'s width");
    size.height = parseInteger(text.substr(x + 1), option + "'s height");
    const auto within = [](int side) { return side >= 1 && side <= kLargestSide; };
    // With --width the text must be like "1920x0": a height other than 0 is refused, and the
    // message quotes only the "1920".
    if (!within(size.width) || !(widthOnly ? size.height == 0 : within(size.height))) {
        throw UsageError(option + " takes sides of 1 to " + std::to_string(kLargestSide) +
                         " pixels, not '" + (widthOnly ? text.substr(0, x) : text) + "'");
    }
    return size;
}

void resizeFrame(const FB& frame, const Framing& framing, FB& resized)
{
    // The values follow ResizePlacement's field order: raster, source, target. All are ints, so a
    // swapped pair would still compile.
    const ResizePlacement placement = {
        framing.width,        framing.height,        framing.source.x, framing.source.y,
        framing.source.width, framing.source.height, framing.target.x, framing.target.y,
        framing.target.width, framing.target.height};
    char error[512] = {0};
    if (loadResizer()(&frame, &placement, &resized, error, sizeof error) != 0) {
        throw std::runtime_error(std::string("cannot resize the frame: ") + error);
    }
}

} // namespace zanread
