// The panels of ui_tests are shown on a bare virtual screen, where the framework's windows
// ask for window-manager properties and get harmless BadAtom errors; any other X error
// fails the run.

#include "XScreen.h"

#include <gtest/gtest.h>

namespace
{
struct XErrorCheck : public ::testing::Environment
{
    void SetUp() override    { uitest::installXErrorHandler(); }
    void TearDown() override { EXPECT_EQ (uitest::unexpectedXErrors(), ""); }
};

[[maybe_unused]] auto* const xErrorCheck = ::testing::AddGlobalTestEnvironment (new XErrorCheck());
} // namespace
