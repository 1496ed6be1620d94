// DOZUDI3Z_ARGS, any bytes, through the descriptor's init. Whatever the
// text, init returns, the descriptor holds only setting keys with values of
// one word each, and when the parser rejected the text nothing at all was
// stored.
#include "FuzzSupport.h"

#include "DozudI3Z.h"

#include <cstdlib>
#include <memory>
#include <string>

using ZanMovie::DozudI3Z;
using ZanMovie::DozudI3ZIO;

namespace {

// Holds the SDK started for the whole run, so that each input's descriptor
// only counts a start instead of loading the decoder anew.
const DozudI3ZIO& anchor()
{
    static const auto* io = [] {
        auto* made = new DozudI3ZIO();
        made->setPluginPath(ROZ_PLUGIN_MODULE);
        made->init();
        rozfuzz::check(std::unique_ptr<ZanMovie::MovieReader>(made->movieReader()) != nullptr,
                       "the SDK did not start from " ROZ_PLUGIN_MODULE);
        return made;
    }();
    return *io;
}

// setenv keeps every distinct value it was given for the life of the
// process, which over a fuzzing run is gigabytes. putenv takes memory the
// caller owns: two buffers in turn, so that the one in the environment is
// never the one being rewritten.
void setVariable(const std::string& value)
{
    static std::string buffers[2];
    static int next = 0;
    std::string& buffer = buffers[next];
    next = 1 - next;
    buffer = "DOZUDI3Z_ARGS=" + value;
    ::putenv(buffer.data());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    anchor();
    // An environment variable ends at its first NUL.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string variable = text.substr(0, text.find('\0'));
    setVariable(variable);

    rozfuzz::QuietStdout quiet;
    DozudI3ZIO io;
    io.setPluginPath(ROZ_PLUGIN_MODULE);
    io.init();

    const bool rejected = quiet.text().find("DOZUDI3Z_ARGS") != std::string::npos;
    for (const auto& [key, value] : io.stringAttributes()) {
        rozfuzz::check(rozfuzz::isSettingKey(key), "stored a key that is no setting: " + key);
        rozfuzz::check(!value.empty(), "stored an empty value for " + key);
        rozfuzz::check(value.find(' ') == std::string::npos,
                       "stored a value with a space for " + key);
        rozfuzz::check(variable.find(value) != std::string::npos,
                       "stored a value the variable does not hold for " + key);
    }
    rozfuzz::check(!rejected || io.stringAttributes().empty(),
                   "a rejected variable still stored settings");

    // A reader takes the stored texts over; each setting then reads back as
    // a value name, whatever was stored.
    std::unique_ptr<DozudI3Z> reader(static_cast<DozudI3Z*>(io.movieReader()));
    rozfuzz::check(reader != nullptr, "a started descriptor handed out no reader");
    for (const char* key : rozfuzz::kSettingKeys) {
        rozfuzz::check(!reader->getStringAttribute(key).empty(),
                       std::string("a reader reads back no value for ") + key);
    }
    ::unsetenv("DOZUDI3Z_ARGS");
    return 0;
}
