// Readers as a host makes them, for the reader tests: a started descriptor
// with given settings, a frame decoded into the host's frame buffers, and a
// label read back.
#pragma once

#include "DozudI3Z.h"
#include "FrameBuffers.h"

#include <ZanFB/FrameBuffer.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

// A started descriptor with the given settings, as init leaves it.
struct Descriptor
{
    explicit Descriptor(std::initializer_list<std::pair<const char*, const char*>> settings = {})
    {
        for (const auto& [key, value] : settings) {
            io.setStringAttribute(key, value);
        }
        io.setPluginPath(ROZ_PLUGIN_MODULE);
        ::unsetenv("DOZUDI3Z_ARGS");
        io.init();
    }
    std::unique_ptr<ZanMovie::DozudI3Z> reader() const
    {
        std::unique_ptr<ZanMovie::DozudI3Z> made(
            static_cast<ZanMovie::DozudI3Z*>(io.movieReader()));
        EXPECT_NE(made, nullptr) << "the SDK did not start";
        return made;
    }
    std::unique_ptr<ZanMovie::DozudI3Z> opened(const std::string& path) const
    {
        auto made = reader();
        made->open(path, ZanMovie::MovieInfo(), ZanMovie::Movie::ReadRequest());
        return made;
    }
    ZanMovie::DozudI3ZIO io;
};

inline void decode(ZanMovie::DozudI3Z& reader, int frame, FrameBuffers& fbs)
{
    ZanMovie::Movie::ReadRequest request;
    request.frame = frame;
    reader.imagesAtFrame(request, fbs.list);
}

inline std::string attribute(const ZanFB::FrameBuffer& fb, const std::string& name)
{
    const ZanFB::FBAttribute* found = fb.findAttribute(name);
    return found ? found->valueAsString() : "<absent>";
}
