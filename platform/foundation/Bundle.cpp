/*
 * Locates the app's resource folder and turns the files in it into file URLs. One slot for the
 * whole process, guarded by a mutex, holds the main bundle, which is either set by path or made on
 * first use. Setting it again replaces the slot, while earlier holders keep the bundle they have.
 */
#include "platform/foundation/Bundle.h"


#include <cctype>
#include <filesystem>
#include <string_view>
#include <mutex>

namespace foundation {
namespace {

std::mutex mutex;
std::shared_ptr<Bundle>& mainSlot() {
    static std::shared_ptr<Bundle> bundle;
    return bundle;
}

std::string besideExecutable(const std::string& name) {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // When the link cannot be read, the bare name is left, which is relative to the working
    // directory.
    return ec ? name : (exe.parent_path() / name).string();
}

// Percent-encodes what a file URL's path may not hold as it is.
std::string fileURLText(const std::string& absolutePath) {
    // Works on bytes, so the two UTF-8 bytes of "é", C3 and A9, become "%C3%A9".
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : absolutePath) {
        if (std::isalnum(c) || std::string_view("/-._~").find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

std::shared_ptr<Bundle> Bundle::mainBundle() {
    std::lock_guard lock(mutex);
    auto& slot = mainSlot();
    if (!slot) slot = std::make_shared<Bundle>(besideExecutable("Corvela.app"));
    return slot;
}

void Bundle::setMainBundlePath(const std::string& path) {
    std::lock_guard lock(mutex);
    mainSlot() = std::make_shared<Bundle>(path);
}

std::shared_ptr<URL> Bundle::URLForResource(const std::string& name, const std::string& extension) const {
    std::error_code ec;
    const auto file = std::filesystem::absolute(std::filesystem::path(path_) / (name + "." + extension), ec);
    // A folder of that name gives none too.
    if (ec || !std::filesystem::is_regular_file(file, ec)) return nullptr;
    return URL::fromString(fileURLText(file.lexically_normal().string()));
}

}  // namespace foundation
