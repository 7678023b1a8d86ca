// The panels of ui_tests are shown on a bare virtual screen, where the framework's windows
// ask for window-manager properties and get harmless BadAtom errors; any other X error
// fails the run, also one the plug-in's error shield keeps from the handler.

#include "XScreen.h"
#include "webview/XErrorShield.h"

#include <gtest/gtest.h>

namespace
{
struct XErrorCheck : public ::testing::Environment
{
    void SetUp() override
    {
        uitest::installXErrorHandler();
        osk::web::XErrorShield::setDroppedErrorObserver (uitest::recordXError);
    }

    void TearDown() override
    {
        osk::web::XErrorShield::setDroppedErrorObserver (nullptr);
        EXPECT_EQ (uitest::unexpectedXErrors(), "");
    }
};

[[maybe_unused]] auto* const xErrorCheck = ::testing::AddGlobalTestEnvironment (new XErrorCheck());
} // namespace
