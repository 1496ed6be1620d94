// zanread: reads RED clips through the roz_e3r movie plug-in, as a host
// application does, to inspect them and convert their frames to images.

#include "CommandLine.h"
#include "Commands.h"
#include "Interrupt.h"
#include "PluginHost.h"
#include "UsageError.h"

#include <clocale>
#include <iostream>
#include <locale>
#include <string>
#include <vector>

namespace {

using namespace zanread;

int run(const Invocation& invocation)
{
    using Runner = int (*)(const Invocation&, const PluginSession&, std::ostream&);
    struct Entry
    {
        Command command;
        Runner run;
    };
    static const Entry kRunners[] = {
        {Command::Formats, runFormats}, {Command::Info, runInfo},   {Command::Frame, runFrame},
        {Command::Export, runExport},   {Command::Sheet, runSheet}, {Command::Meta, runMeta},
    };
    const PluginSession plugin(pluginDirectory(invocation.pluginDir),
                               invocation.command == Command::Formats ? Readers::Optional
                                                                      : Readers::Required);
    for (const Entry& entry : kRunners) {
        if (entry.command == invocation.command) {
            return entry.run(invocation, plugin, std::cout);
        }
    }
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Like a desktop host, zanread runs in the user's locale; everything it
    // prints is written in the classic one, so numbers read the same anywhere.
    std::setlocale(LC_ALL, "");
    std::cout.imbue(std::locale::classic());
    std::cerr.imbue(std::locale::classic());

    Invocation invocation;
    try {
        invocation = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        std::cerr << "zanread: " << error.what() << "\n\n" << usageText();
        return 2;
    }
    if (invocation.command == Command::Help) {
        std::cout << usageText();
        return 0;
    }

    try {
        return run(invocation);
    } catch (const Interrupted&) {
        std::cout.flush();
        std::cerr << "zanread: interrupted\n";
        return 130;
    } catch (const UsageError& error) {
        std::cout.flush();
        std::cerr << "zanread: " << error.what() << "\n\n" << usageText();
        return 2;
    } catch (const std::exception& error) {
        std::cout.flush();
        std::cerr << error.what() << '\n';
        return 1;
    } catch (...) {
        std::cout.flush();
        std::cerr << "zanread: failed for an unknown reason\n";
        return 1;
    }
}
