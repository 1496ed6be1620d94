// What the checks against OpenColorIO's Python processor share: the system
// python3 that has its bindings, a scratch folder, and float32 files to hand
// samples over and back.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace ocio_interop {

inline constexpr const char* kSystemPython = "/usr/bin/python3";

class TempDir
{
  public:
    TempDir()
    {
        char name[] = "/tmp/ocio-interop-XXXXXX";
        if (::mkdtemp(name))
            m_path = name;
    }
    ~TempDir()
    {
        if (!m_path.empty())
            std::system(("rm -rf '" + m_path + "'").c_str());
    }
    const std::string& path() const { return m_path; }

  private:
    std::string m_path;
};

inline bool writeFloats(const std::string& path, const std::vector<float>& values)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(values.data()), std::streamsize(values.size() * 4));
    return bool(out);
}

inline std::vector<float> readFloats(const std::string& path, std::size_t count)
{
    std::vector<float> values(count);
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(values.data()), std::streamsize(count * 4));
    if (!in)
        values.clear();
    return values;
}

} // namespace ocio_interop
