// The R3D SDK started for a whole test program. RED's rule is that no SDK
// object -- a reader holds a Clip -- is made before the SDK has started, so
// a program whose tests make readers directly registers this environment,
// and those tests skip when the SDK could not start (RED's SDK without its
// REDR3D-x64.so beside the plug-in). Only RED's names are used here.
#pragma once

#include <R3DSDK.h>

#include <gtest/gtest.h>

#include <string>

class StartedSdk : public ::testing::Environment
{
  public:
    // directory: where REDR3D-x64.so is looked for (R3DSDKPATH after it).
    explicit StartedSdk(std::string directory) : m_directory(std::move(directory)) {}

    void SetUp() override
    {
        status() = static_cast<int>(R3DSDK::InitializeSdk(m_directory.c_str(), 0));
    }
    void TearDown() override
    {
        if (started()) {
            R3DSDK::FinalizeSdk();
        }
        status() = -1;
    }

    static bool started() { return status() == R3DSDK::ISInitializeOK; }
    // InitializeSdk's answer, or -1 before SetUp and after TearDown.
    static int& status()
    {
        static int value = -1;
        return value;
    }

  private:
    std::string m_directory;
};

// In a test body or a fixture's SetUp: skips the test when the SDK is not up.
#define ROZ_REQUIRE_STARTED_SDK()                                                                  \
    do {                                                                                           \
        if (!StartedSdk::started()) {                                                              \
            GTEST_SKIP() << "the R3D SDK did not start (status " << StartedSdk::status()           \
                         << "): no decoder at hand";                                               \
        }                                                                                          \
    } while (false)
