#include "SdkSession.h"

#include "SdkStatus.h"

#include <R3DSDK.h>

#include <stdexcept>

namespace zanread {

SdkSession::SdkSession(const std::string& folder)
{
    const int status = R3DSDK::InitializeSdk(folder.c_str(), 0);
    if (status != R3DSDK::ISInitializeOK) {
        R3DSDK::FinalizeSdk(); // RED asks for it after a failed start too
        throw std::runtime_error("RED's SDK did not start from " + folder + ": " +
                                 statusMeaning(StatusKind::Initialize, status));
    }
}

SdkSession::~SdkSession()
{
    R3DSDK::FinalizeSdk();
}

} // namespace zanread
