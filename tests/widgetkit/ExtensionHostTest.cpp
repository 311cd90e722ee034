/*
 * Checks that constructing an ExtensionHost throws ExtensionLoadError, both for a library that
 * cannot be loaded and for one that lacks the entry point.
 */
#include <gtest/gtest.h>

#include "platform/widgetkit/ExtensionHost.h"

namespace widgetkit {
namespace {

TEST(ExtensionHostTest, ALibraryThatDoesNotLoadIsAnError) {
    EXPECT_THROW(ExtensionHost("/nonexistent/libNothing.so"), ExtensionLoadError);
}

TEST(ExtensionHostTest, ALibraryWithoutTheEntryPointIsNoExtension) {
    try {
        ExtensionHost host(NOT_AN_EXTENSION_PATH);
        FAIL() << "loaded a library without an entry point";
    } catch (const ExtensionLoadError& e) {
        // The message has to name the symbol that was looked for.
        EXPECT_NE(std::string(e.what()).find("WidgetExtensionMain"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace widgetkit
