// zanread: reads RED clips through the roz_e3r movie plug-in, as a host
// application does, to inspect them and convert their frames to images.

#include "CommandLine.h"
#include "Commands.h"
#include "Interrupt.h"
#include "OnceEachLine.h"
#include "PluginHost.h"
#include "SdkStatus.h"
#include "StandardOutput.h"
#include "UsageError.h"
#include "VerifyCommand.h"

#include <algorithm>
#include <clocale>
#include <cstring>
#include <iostream>
#include <locale>
#include <string>
#include <vector>

#ifndef ZANREAD_VERSION
#define ZANREAD_VERSION "unknown"
#endif

namespace {

using namespace zanread;

// A message on standard error, and below it what a status number in it
// means.
void reportFailure(const std::string& message)
{
    std::cerr << message << '\n';
    if (const auto explanation = explainStatusLine(message)) {
        std::cerr << *explanation << '\n';
    }
}

// What the plug-in printed as it started belongs on standard error, so that
// standard output holds only the command's report.
void passOnStartupLines(const PluginSession& plugin)
{
    for (const std::string& line : plugin.startupLines()) {
        reportFailure(line);
    }
    std::cerr.flush();
}

int runVersion(const Invocation& invocation, std::ostream& out)
{
    out << "zanread " << ZANREAD_VERSION << '\n' << std::flush;
    const PluginSession plugin(pluginDirectory(invocation.pluginDir));
    passOnStartupLines(plugin);
    const ZanMovie::MovieIO& io = plugin.io();
    const std::string about = io.about();
    const std::string prefix = "RED SDK ";
    out << "plug-in: " << plugin.path() << '\n'
        << "descriptor: " << io.name() << ' ' << io.version() << '\n'
        << "about: " << about << '\n'
        << "R3D SDK: "
        << (about.rfind(prefix, 0) == 0 ? about.substr(prefix.size()) : std::string("unknown"))
        << '\n'
        << std::flush;
    return 0;
}

int run(const Invocation& invocation, std::ostream& out)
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
        {Command::Report, runReport},
    };
    if (invocation.command == Command::Version) {
        return runVersion(invocation, out);
    }
    if (invocation.command == Command::Verify) {
        return runVerify(invocation, out); // the SDK's frame check: no reader needed
    }
    const PluginSession plugin(pluginDirectory(invocation.pluginDir));
    passOnStartupLines(plugin);
    if (invocation.command != Command::Formats) {
        plugin.requireReaders(); // formats describes a plug-in without readers too
    }
    for (const Entry& entry : kRunners) {
        if (entry.command == invocation.command) {
            return entry.run(invocation, plugin, out);
        }
    }
    return 2;
}

// A report that did not all reach standard output (a full disk, a closed
// descriptor) fails the run: a script must not take a cut table for the
// whole one.
int afterStandardOutput(int status, std::ostream& out, const StandardOutput& written)
{
    out.flush();
    if (written.failure() == 0) {
        return status;
    }
    std::cerr << "zanread: cannot write standard output: " << std::strerror(written.failure())
              << '\n';
    return std::max(status, 1);
}

int usageFailure(const UsageError& error, const std::vector<std::string>& words)
{
    const std::string command = commandNamedIn(words);
    std::cerr << "zanread: " << error.what() << "\nsee: zanread "
              << (command.empty() ? std::string() : command + " ") << "--help\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    holdClosedStandardDescriptors();
    // Like a desktop host, zanread runs in the user's locale; everything it
    // prints is written in the classic one, so numbers read the same anywhere.
    std::setlocale(LC_ALL, "");
    std::cerr.imbue(std::locale::classic());

    // The commands write to standard output through out alone; whatever the
    // plug-in writes on std::cout goes to standard error, each line once.
    OnceEachLine pluginLines(*std::cerr.rdbuf());
    struct PluginOutput
    {
        explicit PluginOutput(std::streambuf& plugin) : previous(std::cout.rdbuf(&plugin)) {}
        ~PluginOutput() { std::cout.rdbuf(previous); }
        std::streambuf* previous;
    } pluginOutput(pluginLines);
    StandardOutput standardOutput;
    std::ostream out(&standardOutput);
    out.imbue(std::locale::classic());

    const std::vector<std::string> words(argv + 1, argv + argc);
    Invocation invocation;
    try {
        invocation = parseCommandLine(words);
    } catch (const UsageError& error) {
        return usageFailure(error, words);
    }
    if (invocation.command == Command::Help) {
        out << usageText(invocation.helpTopic);
        return afterStandardOutput(0, out, standardOutput);
    }

    try {
        return afterStandardOutput(run(invocation, out), out, standardOutput);
    } catch (const Interrupted&) {
        out.flush();
        std::cerr << "zanread: interrupted\n";
        return 130;
    } catch (const UsageError& error) {
        out.flush(); // what was reported before it, then why it stopped
        return afterStandardOutput(usageFailure(error, words), out, standardOutput);
    } catch (const std::exception& error) {
        out.flush();
        reportFailure(error.what());
        return afterStandardOutput(1, out, standardOutput);
    } catch (...) {
        out.flush();
        std::cerr << "zanread: failed for an unknown reason\n";
        return afterStandardOutput(1, out, standardOutput);
    }
}
