/*
 * Tests how MoviePlugin loads a shared module, starts it, reports failures and lets it go. The
 * recording module appends "create", "init <path>" and "destroy" to a list inside itself, and the
 * tests compare that list with the expected order. The fixture holds its own handle on the module,
 * so the list outlives a MoviePlugin. Two tests work without the fixture: one needs a different
 * module, the other must see the module really leave memory.
 */
#include <ZanFB/IOException.h>
#include <ZanMovie/MoviePlugin.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using ZanMovie::MoviePlugin;
using ZanMovie::MoviePluginError;
using Events = std::vector<std::string>;

const std::string modulePath = HOST_TEST_MODULE;

// Sets an environment variable the recording module reads, for one scope.
class ScopedEnvironment
{
  public:
    // A null name means that no variable is wanted, so a table of cases can use one code path for
    // all its rows. Just the pointer is kept, so the text must outlive this object.
    explicit ScopedEnvironment(const char* name) : m_name(name)
    {
        if (m_name != nullptr) {
            setenv(m_name, "1", 1);
        }
    }
    ~ScopedEnvironment()
    {
        if (m_name != nullptr) {
            unsetenv(m_name);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    const char* m_name;
};

// Keeps the recording module loaded on its own handle, so its record of
// calls survives the loader's dlclose and can be read afterwards.
class MoviePluginTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Opening the same library again gives the copy already in memory. MoviePlugin and the
        // fixture therefore share one set of statics, including the list of events.
        m_module = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_module, nullptr) << dlerror();
        using EventsFunction = Events* (*)();
        auto recorded = reinterpret_cast<EventsFunction>(dlsym(m_module, "recordedEvents"));
        ASSERT_NE(recorded, nullptr) << dlerror();
        m_events = recorded();
        // The list is a static inside the module and could still hold entries from earlier use, so
        // each test starts by emptying it.
        m_events->clear();
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after a fatal failure in SetUp, so the handle may still
        // be null here. After dlclose, m_events must not be used.
        if (m_module != nullptr) {
            dlclose(m_module);
        }
    }

    const Events& events() const { return *m_events; }

  private:
    void* m_module = nullptr;
    Events* m_events = nullptr;
};

TEST_F(MoviePluginTest, LoadsStartsAndReleasesTheModule)
{
    {
        MoviePlugin plugin(modulePath);
        EXPECT_EQ(events(), (Events{"create", "init " + modulePath}))
            << "the path is recorded before init";
        EXPECT_EQ(plugin.path(), modulePath);
        EXPECT_EQ(plugin.io().pluginPath(), modulePath);
        EXPECT_EQ(plugin.io().name(), "Recording");
        EXPECT_EQ(plugin.io().version(), "v7");
        EXPECT_EQ(plugin.io().about(), "records host calls");
        ASSERT_EQ(plugin.io().types().size(), 1u);
        EXPECT_EQ(plugin.io().types()[0].extension, "rec");
        EXPECT_EQ(plugin.io().types()[0].capabilities, 5u);
    }
    // Leaving the scope ran the plug-in's destructor. The third entry proves that the descriptor
    // was destroyed through the module, and the list is readable because the fixture's handle is
    // still open.
    EXPECT_EQ(events().back(), "destroy");
    EXPECT_EQ(events().size(), 3u);
}

TEST_F(MoviePluginTest, HostTypesCrossTheModuleBoundary)
{
    MoviePlugin plugin(modulePath);
    ZanMovie::MovieInfo info;
    plugin.io().getMovieInfo("clip.rec", info);
    EXPECT_EQ(info.width, 17);
    const ZanFB::FBAttribute* frames = info.proxy.findAttribute("Frames");
    ASSERT_NE(frames, nullptr);
    // The attribute was created inside the module. The cast succeeds only if module and test agree
    // on the run-time type information of TypedFBAttribute<int>; the catch of IOException below
    // depends on the same agreement.
    EXPECT_NE(dynamic_cast<const ZanFB::TypedFBAttribute<int>*>(frames), nullptr);
    EXPECT_EQ(info.proxy.attribute<std::string>("File"), "clip.rec");

    try {
        plugin.io().getMovieInfo("broken", info);
        ADD_FAILURE() << "no exception";
    } catch (const ZanFB::IOException& error) {
        EXPECT_STREQ(error.what(), "RED: decode failed at frame 12, error code: 7");
    }
}

// The loader's own text for a module that will not load.
std::string loaderErrorFor(const std::string& path)
{
    // Makes the same dlopen call that is expected to fail in the loader, so the wanted text comes
    // from the running system and is not tied to one wording.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module != nullptr) {
        dlclose(module);
        return "<loaded>";
    }
    return dlerror();
}

std::string writeNotAModule()
{
    const std::string path = std::string(HOST_TEST_SCRATCH_DIR) + "/not_a_module.so";
    std::ofstream(path) << "this is text, not a shared object\n";
    return path;
}

TEST_F(MoviePluginTest, FailuresNameThePathAndTheReason)
{
    const std::string missing = std::string(HOST_TEST_SCRATCH_DIR) + "/no/such/module.so";
    const std::string notAModule = writeNotAModule();
    const struct
    {
        const char* what;
        std::string path;
        const char* environment;
        std::vector<std::string> inMessage;
        Events calls; // what the recording module saw
    } cases[] = {
        {"missing file", missing, nullptr, {missing, loaderErrorFor(missing)}, {}},
        {"not a module", notAModule, nullptr, {notAModule, loaderErrorFor(notAModule)}, {}},
        {"create makes nothing",
         modulePath,
         "HOST_TEST_MODULE_CREATE_NULL",
         {modulePath, "no descriptor"},
         {}},
        {"init throws",
         modulePath,
         "HOST_TEST_MODULE_FAIL_INIT",
         {modulePath, "init refused, code 3"},
         {"create", "init " + modulePath, "destroy"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnvironment environment(c.environment);
        // The list keeps growing from case to case, so the length before the load marks where this
        // case's own calls begin. The variable is set before the plug-in is constructed because
        // the module reads it in create and init.
        const auto calls = events().size();
        try {
            MoviePlugin plugin(c.path);
            ADD_FAILURE() << "loaded";
        } catch (const MoviePluginError& error) {
            for (const std::string& part : c.inMessage) {
                EXPECT_NE(std::string(error.what()).find(part), std::string::npos)
                    << error.what() << " lacks " << part;
            }
        }
        // Failed init is the one case with entries: "create", "init <path>" and "destroy", so a
        // descriptor that was made is also released when its start throws.
        EXPECT_EQ(Events(events().begin() + calls, events().end()), c.calls);
    }
}

TEST(MoviePlugin, ModuleWithoutDestroyIsRefusedBeforeCreate)
{
    const std::string path = HOST_TEST_MODULE_WITHOUT_DESTROY;
    // This handle keeps the module's list alive after MoviePlugin has refused the module, so it
    // can still be read below.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto recorded = reinterpret_cast<Events* (*)()>(dlsym(module, "recordedEvents"));
    ASSERT_NE(recorded, nullptr);
    try {
        MoviePlugin plugin(path);
        ADD_FAILURE() << "loaded";
    } catch (const MoviePluginError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find("destroy"), std::string::npos) << message;
    }
    EXPECT_TRUE(recorded()->empty()) << "no descriptor made that nobody could destroy";
    dlclose(module);
}

TEST(MoviePlugin, ModuleIsUnloadedWhenReleased)
{
    {
        MoviePlugin plugin(modulePath);
        // RTLD_NOLOAD returns a handle only if the module is already in memory. Success adds a
        // reference, which must be closed at once or the module would stay loaded after the
        // plug-in is gone.
        void* stillLoaded = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(stillLoaded, nullptr);
        dlclose(stillLoaded);
    }
    void* afterwards = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(afterwards, nullptr);
    if (afterwards != nullptr) {
        dlclose(afterwards);
    }
}

} // namespace
