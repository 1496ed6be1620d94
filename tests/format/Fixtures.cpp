#include "Fixtures.h"

namespace {
// Removes the test process's scratch clips when it ends.
class ScratchCleanup : public ::testing::Environment
{
  public:
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(fixtures::scratchDir(), ignored);
    }
};
const auto* const registered = ::testing::AddGlobalTestEnvironment(new ScratchCleanup);
} // namespace
