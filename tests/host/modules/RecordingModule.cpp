// A movie plug-in module for the loader's tests. It writes down every call
// the host makes, so a test can check the order of create, init and destroy,
// and it throws the host's exceptions from inside the module.
#include <ZanFB/IOException.h>
#include <ZanMovie/MovieIO.h>

#include <cstdlib>
#include <string>
#include <vector>

#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::vector<std::string>& events()
{
    static std::vector<std::string> recorded;
    return recorded;
}

bool environmentSet(const char* name)
{
    return std::getenv(name) != nullptr;
}

class RecordingIO final : public ZanMovie::MovieIO
{
  public:
    RecordingIO() : MovieIO("Recording", "v7")
    {
        events().push_back("create");
        addType("rec", "Recording Movie", 5, {{"pcm", "PCM"}}, {}, {},
                {{"speed", "decode speed", "rec"}});
    }
    ~RecordingIO() override { events().push_back("destroy"); }

    void init() override
    {
        // The host must have recorded the path before it starts the module.
        events().push_back("init " + m_pluginPath);
        if (environmentSet("HOST_TEST_MODULE_FAIL_INIT")) {
            throw ZanFB::IOException("init refused, code ") << 3;
        }
    }

    std::string about() const override { return "records host calls"; }

    void getMovieInfo(const std::string& filename, ZanMovie::MovieInfo& info) const override
    {
        if (filename == "broken") {
            throw ZanFB::IOException("RED: decode failed at frame ") << 12 << ", error code: " << 7;
        }
        info.width = 17;
        info.proxy.attribute<std::string>("File") = filename;
        info.proxy.newAttribute<int>("Frames", 24);
    }
};

} // namespace

MODULE_EXPORT ZanMovie::MovieIO* create()
{
    if (environmentSet("HOST_TEST_MODULE_CREATE_NULL")) {
        return nullptr;
    }
    return new RecordingIO;
}

#ifndef WITHOUT_DESTROY
MODULE_EXPORT void destroy(ZanMovie::MovieIO* io)
{
    delete io;
}
#endif

MODULE_EXPORT std::vector<std::string>* recordedEvents()
{
    return &events();
}
