// Output names with the clip's own words in them, for a command that works
// on several clips: "proxies/{clip}.mov", "plates/{clip}/{clip}.####.exr".
//
//   {clip}    the clip's name, without its part suffix: A001_C001_0514AB
//   {reel}    RED's reel_id: A001
//   {camera}  RED's camera_id, the camera's letter: A
//   {date}    RED's local_date, as the camera wrote it: 2024-05-14
//   {frame}   the frame number, as %d (image sequences only)
//
// "####" and "%04d" number the frames as they always have. What a clip
// gives is made safe for a file name: '/', '\', '%', '#', ':' and control
// characters become '_', and "." or ".." a lone '_', so that metadata never
// chooses another folder or another frame number.
#pragma once

#include <ZanFB/FrameBuffer.h>

#include <string>
#include <vector>

namespace zanread {

class OutputTemplate
{
  public:
    // Throws UsageError for an unknown or unclosed token, naming the tokens.
    explicit OutputTemplate(std::string text);

    const std::string& text() const noexcept { return m_text; }
    // Whether it holds a token that differs from clip to clip.
    bool namesClips() const noexcept { return m_namesClips; }
    bool hasFrameToken() const noexcept { return m_hasFrame; }

    // The name for a clip, its items those of the movie description's
    // proxy; {frame} becomes frameAs ("%d" for the file names, "{frame}" to
    // show the name as the user wrote it). Throws std::runtime_error naming
    // the item when the clip has no value for a token.
    std::string expand(const std::string& clipName, const ZanFB::FrameBuffer& clipItems,
                       const std::string& frameAs = "%d") const;

  private:
    struct Piece
    {
        bool token = false;
        std::string text; // literal text, or the token's name
    };
    std::string m_text;
    std::vector<Piece> m_pieces;
    bool m_namesClips = false;
    bool m_hasFrame = false;
};

// A clip's value made safe as one file-name component.
std::string safeNameComponent(const std::string& value);

} // namespace zanread
