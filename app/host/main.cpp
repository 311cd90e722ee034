// The app's process entry: the application main with the app's delegate class, by name.
#include "app/host/AppDelegate.h"
#include "platform/uikit/UIApplicationDelegate.h"

int main(int argc, char** argv) {
    return uikit::UIApplicationMain(argc, argv, std::nullopt, corvela::AppDelegate::className);
}
