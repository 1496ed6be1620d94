// A loaded REDR3D-x64.so. Every open clip holds a reference to the module
// that opened it, so the module stays open as long as anything can still
// call into it.
#pragma once

#include <R3DSDK.h>
#include <r3ddecoder/DecoderInterface.h>

#include <memory>
#include <string>

namespace r3dsdk_detail {

class DecoderModule
{
  public:
    // Opens the module at the absolute file name and checks its interface.
    // ISR3DSDKLibraryNotFound when there is no such file or it cannot be
    // loaded as a shared library; ISInvalidR3DSDKLibrary when it loads but
    // is not a decoder.
    static R3DSDK::InitializeStatus load(const std::string& file,
                                         std::shared_ptr<const DecoderModule>& out);

    ~DecoderModule();
    DecoderModule(const DecoderModule&) = delete;
    DecoderModule& operator=(const DecoderModule&) = delete;

    const R3DDecoderInterface& api() const { return *m_api; }
    const std::string& file() const { return m_file; }

    // How many modules are open right now (0 or 1 in practice).
    static int openCount();

  private:
    DecoderModule(void* handle, const R3DDecoderInterface* api, std::string file);

    void* m_handle;
    const R3DDecoderInterface* m_api;
    std::string m_file;
};

} // namespace r3dsdk_detail
