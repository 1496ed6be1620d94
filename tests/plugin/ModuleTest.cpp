// The module as a host meets it: loaded with dlopen, started with init
// under a DOZUDI3Z_ARGS of the test's choosing, and released with destroy.
// Built against RED's SDK too: only RED's names are used, and the tests that
// need a started SDK skip when the module's SDK does not start from its own
// folder.
#include "StdoutCapture.h"

#include <R3DSDK.h>
#include <ZanFB/IOException.h>
#include <ZanMovie/Movie.h>
#include <ZanMovie/MovieIO.h>
#include <ZanMovie/MoviePlugin.h>

#ifdef ROZ_HAVE_CLIP_WRITER
#include <r3dclip/ClipSpec.h>
#endif

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using ZanMovie::MovieIO;
using ZanMovie::MoviePlugin;
using ZanMovie::MovieReader;

namespace {

const std::string decoderPath = std::string(ROZ_PLUGIN_DIR) + "/REDR3D-x64.so";

// Sets or clears an environment variable for the life of the object.
class ScopedEnv
{
  public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        apply(value);
    }
    ~ScopedEnv() { apply(m_old); }

  private:
    void apply(const std::optional<std::string>& value)
    {
        if (value) {
            ::setenv(m_name, value->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    const char* m_name;
    std::optional<std::string> m_old;
};

// The module opened without the host's loader, so that a test can decide
// whether and how init runs.
class RawModule
{
  public:
    RawModule() : m_handle(dlopen(ROZ_PLUGIN_MODULE, RTLD_NOW | RTLD_LOCAL))
    {
        if (!m_handle) {
            throw std::runtime_error(dlerror());
        }
        create = reinterpret_cast<MovieIO* (*)()>(dlsym(m_handle, "create"));
        destroy = reinterpret_cast<void (*)(MovieIO*)>(dlsym(m_handle, "destroy"));
    }
    ~RawModule() { dlclose(m_handle); }

    MovieIO* (*create)() = nullptr;
    void (*destroy)(MovieIO*) = nullptr;

  private:
    void* m_handle;
};

// Whether the module's SDK is started. The SDK counts its starts, and a
// start while it is started does not look for the decoder again, so a
// descriptor pointed at a folder without a decoder starts only then; it
// gives its start back as it goes. Whether the decoder module is mapped says
// nothing: once loaded, its code stays for the life of the process.
bool sdkStarted(const RawModule& module)
{
    ScopedEnv sdkPath("R3DSDKPATH", std::nullopt);
    MovieIO* probe = module.create();
    probe->setPluginPath(
        (fs::temp_directory_path() / "roz_no_decoder_here" / "roz_e3r.so").string());
    {
        StdoutCapture quiet;
        probe->init();
    }
    const bool started = std::unique_ptr<MovieReader>(probe->movieReader()) != nullptr;
    module.destroy(probe);
    return started;
}

// InitializeSdk's answer to the module started from its own folder, as the
// module reports it: 0 when it hands out readers, otherwise the code of its
// "Fail to initialize sdk" line. That a file named REDR3D-x64.so is there
// says little: RED's SDK refuses one that is not its decoder (status 7).
int moduleStartStatus()
{
    static const int status = [] {
        ScopedEnv args("DOZUDI3Z_ARGS", std::nullopt);
        ScopedEnv sdkPath("R3DSDKPATH", std::nullopt);
        RawModule module;
        MovieIO* io = module.create();
        io->setPluginPath(ROZ_PLUGIN_MODULE);
        StdoutCapture out;
        io->init();
        int answer = std::unique_ptr<MovieReader>(io->movieReader()) ? 0 : -1;
        module.destroy(io);
        const std::string failure = "R3DSDK: Fail to initialize sdk: error code=";
        for (const std::string& line : out.lines()) {
            if (line.rfind(failure, 0) == 0) {
                answer = std::atoi(line.c_str() + failure.size());
            }
        }
        return answer;
    }();
    return status;
}

#define ROZ_REQUIRE_STARTED_SDK()                                                                  \
    do {                                                                                           \
        if (moduleStartStatus() != 0) {                                                            \
            GTEST_SKIP() << "the R3D SDK did not start from " << ROZ_PLUGIN_DIR << " (status "     \
                         << moduleStartStatus() << "): no decoder at hand";                        \
        }                                                                                          \
    } while (false)

std::map<std::string, std::string> settingAttributes(const MovieIO& io)
{
    std::map<std::string, std::string> result;
    for (const auto& [key, value] : io.stringAttributes()) {
        result[key] = value;
    }
    return result;
}

TEST(Module, ExportsOnlyCreateAndDestroy)
{
    const std::string command = std::string("nm -D --defined-only ") + ROZ_PLUGIN_MODULE;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    std::set<std::string> exported;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get())) {
        char address[64], type[8], name[4000];
        if (std::sscanf(line, "%63s %7s %3999s", address, type, name) == 3 &&
            std::string(type) != "A") {
            exported.insert(name);
        }
    }
    EXPECT_EQ(exported, (std::set<std::string>{"create", "destroy"}));
}

// A host unloads the module whenever it closes the plug-in. TBB's worker
// threads outlive that, and the code they run for a parallel loop is TBB's
// task templates, instantiated where the loop is written: a module holding
// such code could be unmapped under a worker still returning through it, as
// the decoder once was (docs/reliability.md). Decoding's parallel loops
// belong in REDR3D-x64.so, which stays mapped.
TEST(Module, HoldsNoCodeOfTbbTasks)
{
    const std::string command = std::string("nm -C --defined-only ") + ROZ_PLUGIN_MODULE;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    int symbols = 0;
    std::vector<std::string> tbb;
    char line[8192];
    while (std::fgets(line, sizeof line, pipe.get())) {
        ++symbols;
        if (std::strstr(line, "tbb::")) {
            tbb.emplace_back(line);
        }
    }
    ASSERT_GT(symbols, 0) << "nm listed nothing";
    EXPECT_TRUE(tbb.empty()) << tbb.size() << " symbols of TBB, the first: " << tbb.front();
}

// "r3d", and from SDK 9.0 on, whose SDK reads Nikon's files, "nev" too.
TEST(Module, RegistersItsTypesAndDescribesItself)
{
    MoviePlugin plugin(ROZ_PLUGIN_MODULE);
    const MovieIO& io = plugin.io();
    EXPECT_EQ(io.name(), "DozudI3Z");
    EXPECT_EQ(io.version(), "v1");
    std::vector<std::pair<std::string, std::string>> expected = {{"r3d", "RED Movie"}};
    if (std::stoi(ROZ_R3DSDK_VERSION) >= 9) {
        expected.emplace_back("nev", "Nikon N-RAW");
    }
    ASSERT_EQ(io.types().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const MovieIO::MovieTypeInfo& type = io.types()[i];
        EXPECT_EQ(type.extension, expected[i].first);
        EXPECT_EQ(type.description, expected[i].second);
        EXPECT_EQ(type.capabilities, 149u);
        EXPECT_TRUE(type.audioCodecs.empty());
        EXPECT_TRUE(type.videoCodecs.empty());
        EXPECT_TRUE(type.encodeParameters.empty());
        EXPECT_TRUE(type.decodeParameters.empty());
    }
    EXPECT_EQ(io.about(), "RED SDK " ROZ_R3DSDK_VERSION);
    EXPECT_EQ(io.movieWriter(), nullptr);

    ROZ_REQUIRE_STARTED_SDK(); // readers only from a started SDK
    std::unique_ptr<MovieReader> first(io.movieReader());
    std::unique_ptr<MovieReader> second(io.movieReader());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
}

TEST(Module, HandsOutNothingBeforeInit)
{
    RawModule module;
    module.destroy(nullptr);
    MovieIO* io = module.create();
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->about(), "RED SDK " ROZ_R3DSDK_VERSION);
    EXPECT_EQ(io->movieReader(), nullptr);
    EXPECT_EQ(io->movieWriter(), nullptr);
    ZanMovie::MovieInfo info;
    info.width = 77;
    io->getMovieInfo("/no/such/clip.r3d", info);
    EXPECT_EQ(info.width, 77);
    module.destroy(io);
    EXPECT_FALSE(sdkStarted(module));
}

// ---------------------------------------------------------------------------
// DOZUDI3Z_ARGS

struct ArgsCase
{
    const char* name;
    std::optional<std::string> variable;
    std::map<std::string, std::string> stored;
    // The option library's own message on the first of the two ERROR
    // lines; null when the variable is accepted.
    const char* parserMessage;
};

const ArgsCase argsCases[] = {
    {"unset", std::nullopt, {}, nullptr},
    {"empty", "", {}, nullptr},
    {"only_spaces", "    ", {}, nullptr},
    {"example",
     "--videoDecodeMode DECODE_HALF_RES_GOOD --hdrBias=0.5",
     {{"VideoDecodeMode", "DECODE_HALF_RES_GOOD"}, {"HdrBias", "0.5"}},
     nullptr},
    {"runs_of_spaces",
     "   --hdrBias    1   --imageGammaCurve  ImageGammaRec709 ",
     {{"HdrBias", "1"}, {"ImageGammaCurve", "ImageGammaRec709"}},
     nullptr},
    {"all_six",
     "--videoDecodeMode a --videoPixelType b --imageGammaCurve c --imageColorSpace d "
     "--hdrBlendAlgorithm e --hdrBias f",
     {{"VideoDecodeMode", "a"},
      {"VideoPixelType", "b"},
      {"ImageGammaCurve", "c"},
      {"ImageColorSpace", "d"},
      {"HdrBlendAlgorithm", "e"},
      {"HdrBias", "f"}},
     nullptr},
    {"unchecked_value", "--videoPixelType foo", {{"VideoPixelType", "foo"}}, nullptr},
    {"negative_value", "--hdrBias=-1", {{"HdrBias", "-1"}}, nullptr},
    {"unique_abbreviation",
     "--videoD DECODE_FULL_RES_PREMIUM",
     {{"VideoDecodeMode", "DECODE_FULL_RES_PREMIUM"}},
     nullptr},
    {"stray_word", "hello --hdrBias 1", {{"HdrBias", "1"}}, nullptr},
    {"empty_value_after_equals",
     "--hdrBias= --imageColorSpace x",
     {},
     "the argument for option '--hdrBias' should follow immediately after the equal sign"},
    {"unknown_option", "--bogus 1 --hdrBias 0.5", {}, "unrecognised option '--bogus'"},
    {"ambiguous_abbreviation",
     "--video DECODE_FULL_RES_PREMIUM",
     {},
     "option '--video' is ambiguous and matches '--videoDecodeMode', and '--videoPixelType'"},
    {"short_option", "-v", {}, "unrecognised option '-v'"},
    {"given_twice",
     "--hdrBias 1 --hdrBias 2",
     {},
     "option '--hdrBias' cannot be specified more than once"},
    {"missing_value_at_end",
     "--imageGammaCurve ImageGammaRec709 --hdrBias",
     {},
     "the required argument for option '--hdrBias' is missing"},
    {"wrong_case", "--HdrBias 1", {}, "unrecognised option '--HdrBias'"},
    {"tab_is_not_a_separator", "--hdrBias\t1", {}, "unrecognised option '--hdrBias\t1'"},
    {"all_development",
     "--iso 1600 --kelvin 3200 --tint -4.5 --exposureAdjust 1 --outputToneMap ToneMap_High "
     "--highlightRollOff RollOff_Hard",
     {{"ISO", "1600"},
      {"Kelvin", "3200"},
      {"Tint", "-4.5"},
      {"ExposureAdjust", "1"},
      {"OutputToneMap", "ToneMap_High"},
      {"HighlightRollOff", "RollOff_Hard"}},
     nullptr},
    // The shortest prefix that names each of the six alone still names it,
    // now that the development options are there too; the development
    // options take abbreviations of their own.
    {"abbreviation_videoD", "--videoD x", {{"VideoDecodeMode", "x"}}, nullptr},
    {"abbreviation_videoP", "--videoP x", {{"VideoPixelType", "x"}}, nullptr},
    {"abbreviation_imageG", "--imageG x", {{"ImageGammaCurve", "x"}}, nullptr},
    {"abbreviation_imageC", "--imageC x", {{"ImageColorSpace", "x"}}, nullptr},
    {"abbreviation_hdrBl", "--hdrBl x", {{"HdrBlendAlgorithm", "x"}}, nullptr},
    {"abbreviation_hdrBi", "--hdrBi 0.25", {{"HdrBias", "0.25"}}, nullptr},
    {"abbreviation_exp",
     "--exp 2 --hi RollOff_None",
     {{"ExposureAdjust", "2"}, {"HighlightRollOff", "RollOff_None"}},
     nullptr},
    {"look", "--look None", {{"Look", "None"}}, nullptr},
    {"abbreviation_l", "--l None", {{"Look", "None"}}, nullptr},
    {"ambiguous_with_a_development_option",
     "--i 1",
     {},
     "option '--i' is ambiguous and matches '--imageColorSpace', '--imageGammaCurve', and "
     "'--iso'"},
};

void PrintTo(const ArgsCase& c, std::ostream* out)
{
    *out << c.name;
}

class StartUp : public ::testing::TestWithParam<ArgsCase>
{
};

TEST_P(StartUp, StoresTheGivenSettingsAndReportsBadOnes)
{
    const ArgsCase& c = GetParam();
    ScopedEnv args("DOZUDI3Z_ARGS", c.variable);
    ScopedEnv sdkPath("R3DSDKPATH", std::nullopt);

    StdoutCapture out;
    MoviePlugin plugin(ROZ_PLUGIN_MODULE);
    std::vector<std::string> lines = out.lines();
    // A start that fails says so last: without a decoder file, with RED's
    // status 2.
    const int status = moduleStartStatus();
    if (!fs::exists(decoderPath)) {
        EXPECT_EQ(status, R3DSDK::ISR3DSDKLibraryNotFound);
    }
    if (status != R3DSDK::ISInitializeOK) {
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(),
                  "R3DSDK: Fail to initialize sdk: error code=" + std::to_string(status));
        lines.pop_back();
    }

    EXPECT_EQ(settingAttributes(plugin.io()), c.stored);
    if (c.parserMessage) {
        ASSERT_EQ(lines.size(), 2u) << out.text();
        EXPECT_EQ(lines[0], std::string("ERROR: DOZUDI3Z_ARGS: ") + c.parserMessage);
        EXPECT_EQ(lines[1], "ERROR: DOZUDI3Z_ARGS = \"" + *c.variable + "\"");
    } else {
        EXPECT_EQ(lines, std::vector<std::string>()) << out.text();
    }

    // The SDK starts whatever the variable held, and readers carry the
    // settings as the descriptor holds them.
    ROZ_REQUIRE_STARTED_SDK();
    std::unique_ptr<MovieReader> reader(plugin.io().movieReader());
    ASSERT_NE(reader, nullptr);
    if (c.stored.count("HdrBias")) {
        const std::string& bias = c.stored.at("HdrBias");
        const bool numeric = bias != "f";
        EXPECT_EQ(reader->getStringAttribute("HdrBias"), numeric ? bias : "0");
    }
    if (c.stored.count("VideoPixelType")) {
        EXPECT_EQ(reader->getStringAttribute("VideoPixelType"), "PixelType_HalfFloat_RGB_ACES_Int");
    }
}

INSTANTIATE_TEST_SUITE_P(Args, StartUp, ::testing::ValuesIn(argsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StartUpSdk, AFailedStartHandsOutNoReader)
{
    ScopedEnv args("DOZUDI3Z_ARGS", std::nullopt);
    ScopedEnv sdkPath("R3DSDKPATH", std::nullopt);
    const fs::path root = fs::temp_directory_path() / ("roz_startup_" + std::to_string(getpid()));
    // What a user may find as REDR3D-x64.so beside the plug-in.
    const auto folderWith = [&](const std::string& name,
                                const std::function<void(const fs::path&)>& make) {
        const fs::path folder = root / name;
        fs::create_directories(folder);
        if (make) {
            make(folder / "REDR3D-x64.so");
        }
        return folder;
    };
    // Cut short inside its headers, as a broken download may be: the loader
    // refuses it cleanly with any SDK.
    const auto truncatedDecoder = [](const fs::path& file) {
        std::ifstream in(decoderPath, std::ios::binary);
        std::string bytes(256, '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::ofstream(file, std::ios::binary)
            << bytes.substr(0, static_cast<std::size_t>(in.gcount()));
    };
    // A library every machine has that loads and is no decoder.
    const fs::path foreign = "/lib/x86_64-linux-gnu/libz.so.1";

    // RED's statuses, as its own API library answers them: 2 for a decoder
    // file that is missing or cannot be loaded, 7 only for a library that
    // loads but is not the decoder.
    struct Case
    {
        fs::path pluginPath;
        int status;
    };
    std::vector<Case> cases = {
        {folderWith("empty", nullptr) / "roz_e3r.so", R3DSDK::ISR3DSDKLibraryNotFound},
        {folderWith("text",
                    [](const fs::path& f) { std::ofstream(f) << "not a shared object\n"; }) /
             "roz_e3r.so",
         R3DSDK::ISR3DSDKLibraryNotFound},
        {"roz_e3r.so", R3DSDK::ISInvalidPath}, // 15: no directory part, so an empty path
    };
    if (fs::exists(decoderPath)) {
        cases.push_back({folderWith("truncated", truncatedDecoder) / "roz_e3r.so",
                         R3DSDK::ISR3DSDKLibraryNotFound});
    }
    if (fs::exists(foreign)) {
        cases.push_back(
            {folderWith("foreign", [&](const fs::path& f) { fs::copy_file(foreign, f); }) /
                 "roz_e3r.so",
             R3DSDK::ISInvalidR3DSDKLibrary});
    }
    RawModule module;
    for (const Case& c : cases) {
        MovieIO* io = module.create();
        io->setPluginPath(c.pluginPath.string());
        StdoutCapture out;
        io->init();
        EXPECT_EQ(out.text(),
                  "R3DSDK: Fail to initialize sdk: error code=" + std::to_string(c.status) + "\n")
            << c.pluginPath;
        EXPECT_EQ(io->movieReader(), nullptr);
        module.destroy(io);
    }
    fs::remove_all(root);
}

TEST(StartUpSdk, NoPluginPathStartsNothingSilently)
{
    ScopedEnv args("DOZUDI3Z_ARGS", "--hdrBias 0.5");
    RawModule module;
    MovieIO* io = module.create();
    StdoutCapture out;
    io->init();
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(io->getStringAttribute("HdrBias"), "0.5");
    EXPECT_EQ(io->movieReader(), nullptr);
    module.destroy(io);
}

// R3DSDKPATH is where the SDK looks after the plug-in's own folder; a
// plug-in path without a folder gives the SDK no path at all, which it
// refuses without looking at the variable.
TEST(StartUpSdk, DecoderFoundThroughR3dsdkpathAfterThePluginsFolder)
{
    ROZ_REQUIRE_STARTED_SDK();
    ScopedEnv args("DOZUDI3Z_ARGS", std::nullopt);
    ScopedEnv sdkPath("R3DSDKPATH", std::string(ROZ_PLUGIN_DIR));
    const fs::path elsewhere =
        fs::temp_directory_path() / ("roz_elsewhere_" + std::to_string(getpid()));
    fs::create_directories(elsewhere);
    RawModule module;
    {
        MovieIO* io = module.create();
        io->setPluginPath((elsewhere / "roz_e3r.so").string());
        StdoutCapture out;
        io->init();
        EXPECT_EQ(out.text(), "");
        std::unique_ptr<MovieReader> reader(io->movieReader());
        EXPECT_NE(reader, nullptr);
        reader.reset();
        module.destroy(io);
    }
    {
        MovieIO* io = module.create();
        io->setPluginPath("roz_e3r.so");
        StdoutCapture out;
        io->init();
        EXPECT_EQ(out.text(), "R3DSDK: Fail to initialize sdk: error code=15\n");
        EXPECT_EQ(io->movieReader(), nullptr);
        module.destroy(io);
    }
    fs::remove_all(elsewhere);
}

// Only a descriptor whose init succeeded shuts the SDK down: destroying one
// that never started must leave a started one working.
TEST(StartUpSdk, OnlyAStartedDescriptorFinalizesTheSdk)
{
    ROZ_REQUIRE_STARTED_SDK();
    ScopedEnv args("DOZUDI3Z_ARGS", std::nullopt);
    ScopedEnv sdkPath("R3DSDKPATH", std::nullopt);
    RawModule module;

    MovieIO* started = module.create();
    started->setPluginPath(ROZ_PLUGIN_MODULE);
    started->init();
    ASSERT_TRUE(sdkStarted(module));

    MovieIO* neverStarted = module.create();
    module.destroy(neverStarted);
    MovieIO* failed = module.create();
    failed->setPluginPath("/nonexistent/dir/roz_e3r.so");
    {
        StdoutCapture quiet;
        failed->init();
    }
    module.destroy(failed);
    EXPECT_TRUE(sdkStarted(module));

    std::unique_ptr<MovieReader> reader(started->movieReader());
    EXPECT_NE(reader, nullptr);
    reader.reset();
    module.destroy(started);
    EXPECT_FALSE(sdkStarted(module));
}

// What a child process had written on file descriptor 1 when step
// returned. The child's standard output is a pipe, fully buffered as a
// host's is when it writes to a file or a pipe, and the child ends the
// moment step returns, flushing nothing: a line not flushed is not there.
std::string reachedStdout(const std::function<void()>& step)
{
    int ends[2];
    if (pipe(ends) != 0) {
        throw std::runtime_error("no pipe");
    }
    std::cout.flush();
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        dup2(ends[1], 1);
        close(ends[0]);
        close(ends[1]);
        std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
        try {
            step();
        } catch (...) {
            _exit(3);
        }
        _exit(0);
    }
    close(ends[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("the child did not finish its step");
    }
    return text;
}

// A host that writes its log to a file must find each report line there as
// soon as the call that reported it returns. Nothing is released in the
// child: a module's unloading could flush the stream, and the child ends
// before it anyway.
TEST(ReportLines, HaveReachedStandardOutputWhenInitReturns)
{
    ScopedEnv sdkPath("R3DSDKPATH", std::nullopt);
    const fs::path empty = fs::temp_directory_path() / ("roz_flush_" + std::to_string(getpid()));
    fs::create_directories(empty);
    struct Case
    {
        const char* name;
        std::optional<std::string> args;
        std::string pluginPath; // empty: the SDK is not started, silently
        std::string expected;
    };
    const Case cases[] = {
        {"rejected_args", "--bogus", "",
         "ERROR: DOZUDI3Z_ARGS: unrecognised option '--bogus'\n"
         "ERROR: DOZUDI3Z_ARGS = \"--bogus\"\n"},
        {"sdk_not_started", std::nullopt, (empty / "roz_e3r.so").string(),
         "R3DSDK: Fail to initialize sdk: error code=" +
             std::to_string(R3DSDK::ISR3DSDKLibraryNotFound) + "\n"},
    };
    for (const Case& c : cases) {
        ScopedEnv args("DOZUDI3Z_ARGS", c.args);
        const std::string reached = reachedStdout([&] {
            MovieIO* io = (new RawModule)->create();
            io->setPluginPath(c.pluginPath);
            io->init();
        });
        EXPECT_EQ(reached, c.expected) << c.name;
    }
    fs::remove_all(empty);
}

TEST(ReportLines, HaveReachedStandardOutputWhenSetStringAttributeReturns)
{
    ROZ_REQUIRE_STARTED_SDK();
    ScopedEnv args("DOZUDI3Z_ARGS", std::nullopt);
    const std::string reached = reachedStdout([] {
        MovieIO* io = (new RawModule)->create();
        io->setPluginPath(ROZ_PLUGIN_MODULE);
        io->init();
        MovieReader* reader = io->movieReader();
        if (!reader) {
            throw std::runtime_error("no reader");
        }
        reader->setStringAttribute("Bogus", "x");
    });
    EXPECT_EQ(reached, "DozudI3Z: unknown string attribute Bogus\n");
}

#ifdef ROZ_HAVE_CLIP_WRITER

fs::path writeTestClip(const std::string& name, r3dclip::ClipSpec spec)
{
    const fs::path dir = fs::temp_directory_path() / ("roz_module_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path path = dir / name;
    r3dclip::writeClip(path.string(), spec);
    return path;
}

TEST(ModuleReader, OpensDecodesAndThrowsHostExceptions)
{
    ROZ_REQUIRE_STARTED_SDK();
    ScopedEnv args("DOZUDI3Z_ARGS", "--videoDecodeMode DECODE_HALF_RES_GOOD");
    r3dclip::ClipSpec spec;
    spec.width = 256;
    spec.height = 136;
    spec.frames = 3;
    spec.corruptFrames = {1};
    const fs::path clip = writeTestClip("module.r3d", spec);

    MoviePlugin plugin(ROZ_PLUGIN_MODULE);
    ZanMovie::MovieInfo info;
    plugin.io().getMovieInfo(clip.string(), info);
    EXPECT_EQ(info.width, 128);
    EXPECT_EQ(info.height, 68);
    EXPECT_EQ(info.end, 3);

    std::unique_ptr<MovieReader> reader(plugin.io().movieReader());
    ASSERT_NE(reader, nullptr);
    try {
        reader->open("/no/such/clip.r3d");
        ADD_FAILURE() << "opening a missing file did not throw";
    } catch (const ZanFB::IOException& error) {
        EXPECT_STREQ(error.what(), "RED: error loading /no/such/clip.r3d");
    }

    reader->open(clip.string());
    std::vector<ZanFB::FrameBuffer*> fbs;
    ZanMovie::Movie::ReadRequest request;
    request.frame = 1;
    reader->imagesAtFrame(request, fbs);
    ASSERT_EQ(fbs.size(), 1u);
    std::unique_ptr<ZanFB::FrameBuffer> fb(fbs.front());
    EXPECT_EQ(fb->width(), 128);
    EXPECT_EQ(fb->height(), 68);
    EXPECT_EQ(fb->identifier(), "1:" + clip.string());

    request.frame = 2;
    try {
        reader->imagesAtFrame(request, fbs);
        ADD_FAILURE() << "a damaged frame decoded";
    } catch (const ZanFB::IOException& error) {
        EXPECT_STREQ(error.what(), "RED: decode failed at frame 2, error code: 6");
    }
    fs::remove_all(clip.parent_path());
}

#endif

} // namespace
