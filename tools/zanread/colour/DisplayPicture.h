// A decoded frame as display code values: every pixel through the display
// transform, as interleaved 16-bit RGB (0..65535), top row first; and the
// same as a frame buffer that says what it holds, for the image writers.
#pragma once

#include "DisplayTransform.h"
#include "FramePixels.h"
#include "ImageFile.h"

#include <ZanFB/FrameBuffer.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zanread {

struct DisplayPicture
{
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> rgb;
};

// The same picture a row at a time, made as it is asked for: for a consumer
// that takes it row by row and needs no whole picture in memory.
class DisplayRows
{
  public:
    // frame and display must outlive the rows.
    DisplayRows(const ZanFB::FrameBuffer& frame, const DisplayTransform& display);

    int width() const noexcept { return m_pixels.width(); }
    int height() const noexcept { return m_pixels.height(); }
    // Row y (0 the top), width() x 3 codes, good until the next call.
    const std::uint16_t* row(int y);

  private:
    FramePixels m_pixels;
    const DisplayTransform& m_display;
    std::vector<float> m_scene;
    std::vector<std::uint16_t> m_codes;
};

DisplayPicture displayPicture(const ZanFB::FrameBuffer& frame, const DisplayTransform& display);
// The same into picture, whose memory is reused when it is large enough.
void displayPicture(const ZanFB::FrameBuffer& frame, const DisplayTransform& display,
                    DisplayPicture& picture);

// An RGB frame buffer of the picture in samples format holds (half floats
// for OpenEXR, 8-bit codes for JPEG, 16-bit codes otherwise), labelled with
// the display's primaries and encoding where the display is one of the
// built-ins, and with the frame's own attributes otherwise unchanged.
std::unique_ptr<ZanFB::FrameBuffer> displayReferredFrame(const ZanFB::FrameBuffer& frame,
                                                         const DisplayTransform& display,
                                                         ImageFormat format);

// frame written to path as writeImage does, or, when the colour choice names
// a display or view, its display-referred picture labelled as such, or,
// with --to-colorspace, its picture in that scene-referred space.
void writeImageAs(const ZanFB::FrameBuffer& frame, const std::string& path,
                  const ImageSettings& settings, const ColourChoice& colour);

// Refuses colour options that would do nothing: a config or a source space
// for an image written as decoded.
void checkStillColour(const ColourChoice& colour);

} // namespace zanread
