// Host side of the module boundary: loads a movie plug-in module, makes its
// descriptor and starts it, and releases both in the right order.
//
// Every reader made from the descriptor must be destroyed before the
// MoviePlugin: their code lives in the module.
#pragma once

#include <ZanExc/Exception.h>
#include <ZanMovie/MovieIO.h>

#include <string>

namespace ZanMovie {

class ZAN_API MoviePluginError : public ZanExc::Exception
{
  public:
    using ZanExc::Exception::Exception;
    ~MoviePluginError() override;
};

class ZAN_API MoviePlugin
{
  public:
    // Opens the module at path, calls its create, records path as the
    // descriptor's plug-in path and calls init. Throws MoviePluginError,
    // naming the path and the loader's reason, when the module or one of its
    // entry points cannot be found or create makes no descriptor. An
    // exception thrown by create or init is turned into a MoviePluginError
    // carrying its text (the descriptor is destroyed first), so that no
    // exception object outlives the module its type may live in.
    explicit MoviePlugin(const std::string& path);
    MoviePlugin(const MoviePlugin&) = delete;
    MoviePlugin& operator=(const MoviePlugin&) = delete;
    // Calls the module's destroy on the descriptor, then closes the module.
    ~MoviePlugin();

    MovieIO& io() const noexcept { return *m_io; }
    const std::string& path() const noexcept { return m_path; }

  private:
    using CreateFunction = MovieIO* (*)();
    using DestroyFunction = void (*)(MovieIO*);

    std::string m_path;
    void* m_module = nullptr;
    DestroyFunction m_destroy = nullptr;
    MovieIO* m_io = nullptr;
};

} // namespace ZanMovie
