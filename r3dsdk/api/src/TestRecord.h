// Where the API library notes what R3DSDKTest.h reports.
#pragma once

#include <R3DSDKTest.h>

namespace r3dsdk_detail {

void recordInitialize(const char* libraryPath, unsigned int optionalComponents, bool succeeded);
void recordFinalize();
void recordJob(const R3DSDKTest::LastJob& job);

} // namespace r3dsdk_detail
