// DOZUDI3Z_ARGS texts a user, a script or an attacker may leave in the
// environment: init always returns, reports a rejected text on two lines,
// and stores either the settings given or nothing at all.
#include "Support.h"

#include "DozudI3Z.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace reliability;
using ZanMovie::DozudI3ZIO;

namespace {

struct StartupCase
{
    std::string name, variable;
    bool rejected;
    std::map<std::string, std::string> stored;
    // The first ERROR line's message, where it is checked: formatted in
    // bounded time, in the option library's wording, each '%' of the words
    // shown as '?'.
    std::string message = {};
};

std::string repeated(const std::string& word, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += word;
    }
    return text;
}

TEST(HostileStartup, InitReturnsAndStoresAllOrNothing)
{
    const std::vector<StartupCase> cases = {
        // The option library's message template tokens inside a word made
        // its message formatting loop for ever.
        {"placeholder in an unknown option",
         "--x%original_token% --hdrBias 1",
         true,
         {},
         "unrecognised option '--x?original_token?'"},
        {"placeholder in an abbreviation", "--video%canonical_option%", true, {}},
        {"placeholder in an ambiguous abbreviation",
         "--video=%original_token%",
         true,
         {},
         "option '--video=?original_token?' is ambiguous and matches '--videoDecodeMode', and "
         "'--videoPixelType'"},
        {"placeholder in a short option", "-%prefix%%option%", true, {}},
        {"placeholder as a missing value", "--hdrBias %value%%value% --hdrBias", true, {}},
        {"placeholder as a stored value",
         "--hdrBias=%original_token%",
         false,
         {{"HdrBias", "%original_token%"}}},
        {"a megabyte of spaces", std::string(1 << 20, ' '), false, {}},
        {"ten thousand stray words",
         repeated("word ", 10000) + "--hdrBias 0.5",
         false,
         {{"HdrBias", "0.5"}}},
        {"ten thousand unknown options", repeated("--x ", 10000), true, {}},
        {"a value of a megabyte",
         "--videoPixelType=" + std::string(1 << 20, 'p'),
         false,
         {{"VideoPixelType", std::string(1 << 20, 'p')}}},
        {"a tab inside an option word", "--hdrBias\t1", true, {}},
        {"control bytes",
         "\x01\x7f --imageGammaCurve \x1b[2J",
         false,
         {{"ImageGammaCurve", "\x1b[2J"}}},
        {"bytes that are no UTF-8",
         "--imageColorSpace \xff\xfe",
         false,
         {{"ImageColorSpace", "\xff\xfe"}}},
        {"options ended by --", "-- --hdrBias 1", false, {}},
    };
    for (const StartupCase& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("DOZUDI3Z_ARGS", c.variable.c_str(), 1);
        QuietStdout quiet;
        DozudI3ZIO io;
        io.init();
        ::unsetenv("DOZUDI3Z_ARGS");

        const std::string out = quiet.text();
        if (c.rejected) {
            EXPECT_EQ(out.rfind("ERROR: DOZUDI3Z_ARGS: ", 0), 0u) << out.substr(0, 200);
            if (!c.message.empty()) {
                EXPECT_EQ(out.substr(0, out.find('\n')), "ERROR: DOZUDI3Z_ARGS: " + c.message);
            }
            EXPECT_NE(out.find("\nERROR: DOZUDI3Z_ARGS = \"" + c.variable + "\"\n"),
                      std::string::npos);
        } else {
            EXPECT_EQ(out, "");
        }
        const std::map<std::string, std::string> stored(io.stringAttributes().begin(),
                                                        io.stringAttributes().end());
        EXPECT_EQ(stored, c.stored);
    }
}

} // namespace
