// RED's SDK started by zanread itself, beside the plug-in's own start of it:
// for what the plug-in's host interface has no call for (the SDK's frame
// check, the stored items of a frame that does not decode). It is started
// from the plug-in's folder, where its REDR3D-x64.so lives.
#pragma once

#include <string>

namespace zanread {

// RED's SDK, started from folder for as long as this lives. SDK objects
// may be made only while one does.
class SdkSession
{
  public:
    // Throws std::runtime_error saying why the SDK did not start.
    explicit SdkSession(const std::string& folder);
    ~SdkSession();
    SdkSession(const SdkSession&) = delete;
    SdkSession& operator=(const SdkSession&) = delete;
};

} // namespace zanread
