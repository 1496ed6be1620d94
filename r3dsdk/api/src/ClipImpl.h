// What an R3DSDK::Clip holds once loaded: the decoder module it was opened
// with (held until the clip is closed), the module's handle of it, and
// what the API library answers without asking the module again: the
// clip's description, items, files and markers, copied at load.
#pragma once

#include "DecoderModule.h"
#include "ItemList.h"

#include <R3DSDK.h>
#include <r3ddecoder/DecoderInterface.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace R3DSDK {

class Clip::Impl
{
  public:
    Impl(std::shared_ptr<const r3dsdk_detail::DecoderModule> decoder, R3DDecoderClip* handle);
    ~Impl() { api().closeClip(m_handle); }
    // Throws std::bad_alloc when memory runs out.
    void copyFilesAndMarkers();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    const R3DDecoderInterface& api() const { return m_decoder->api(); }
    const R3DDecoderClip* handle() const { return m_handle; }
    R3DDecoderClip* handle() { return m_handle; }
    const R3DDecoderClipInfo& info() const { return m_info; }
    const R3DDecoderAudioInfo& audio() const { return m_audio; }
    r3dsdk_detail::ItemList& items() { return m_items; }
    const r3dsdk_detail::ItemList& items() const { return m_items; }
    const std::vector<std::pair<std::string, FileType>>& files() const { return m_files; }
    const std::vector<Marker>& markers() const { return m_markers; }

  private:
    std::shared_ptr<const r3dsdk_detail::DecoderModule> m_decoder;
    R3DDecoderClip* m_handle;
    R3DDecoderClipInfo m_info{};
    R3DDecoderAudioInfo m_audio{};
    r3dsdk_detail::ItemList m_items;
    std::vector<std::pair<std::string, FileType>> m_files;
    std::vector<Marker> m_markers;
};

} // namespace R3DSDK
