#pragma once

#include <memory>
#include <string>

#include "platform/foundation/URL.h"

namespace foundation {

// A bundle: a folder of resources that ships with an executable. The main bundle is the app's
// own (the device's --bundle folder, else "Corvela.app" next to the executable).
class Bundle {
public:
    explicit Bundle(std::string path) : path_(std::move(path)) {}

    static std::shared_ptr<Bundle> mainBundle();
    // The device points the main bundle at `path` before the app starts.
    static void setMainBundlePath(const std::string& path);

    // The file URL of the resource `name`.`extension` in the bundle, or none when the bundle
    // holds no such file.
    std::shared_ptr<URL> URLForResource(const std::string& name, const std::string& extension) const;

    const std::string& bundlePath() const { return path_; }

private:
    std::string path_;
};

}  // namespace foundation
