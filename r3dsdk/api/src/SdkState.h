// The process-wide state behind InitializeSdk and FinalizeSdk: how many
// initialisations are unmatched, the decoder module they loaded, and the SDK
// objects alive, which RED's lifetime rule ties to that state.
#pragma once

#include "DecoderModule.h"

#include <memory>

namespace r3dsdk_detail {

// The decoder while the SDK is initialised, null otherwise.
std::shared_ptr<const DecoderModule> currentDecoder();
int initializationDepth();

// The kinds of SDK object bound by the lifetime rule.
enum class ObjectKind
{
    Clip,
    Metadata,
};

// Every SDK object calls objectMade when it is made and objectReleased when
// it goes. Made while the SDK is not started, the process ends with one line
// on standard error, as RED's SDK ends it; so does a FinalizeSdk that stops
// the SDK while objects are alive (FinalizeSdk checks).
void objectMade(ObjectKind kind);
void objectReleased(ObjectKind kind) noexcept;

} // namespace r3dsdk_detail
