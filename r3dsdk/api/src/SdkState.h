// The process-wide state behind InitializeSdk and FinalizeSdk: how many
// initialisations are unmatched and the decoder module they loaded.
#pragma once

#include "DecoderModule.h"

#include <memory>

namespace r3dsdk_detail {

// The decoder while the SDK is initialised, null otherwise.
std::shared_ptr<const DecoderModule> currentDecoder();
bool sdkInitialized();
int initializationDepth();

} // namespace r3dsdk_detail
