#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/URL.h"
#include "platform/jsruntime/DefaultFactoryDelegate.h"
#include "platform/jsruntime/ReactNativeFactory.h"
#include "platform/uikit/UIWindow.h"

namespace script_test {

// A runtime delegate whose bundle is a file the harness writes (or none).
class FileDelegate : public jsruntime::DefaultFactoryDelegate {
public:
    std::string path;
    std::shared_ptr<const foundation::URL> bundleURL() override {
        return path.empty() ? nullptr : foundation::URL::fromString("file://" + path);
    }
    std::shared_ptr<const foundation::URL> sourceURLForBridge(const void*) override { return bundleURL(); }
};

// Runs a bundle in a real runtime and collects what the script writes with console (log lines as
// they are, others as "<level>: <line>", script errors as "exception: <error>").
class ScriptHarness {
public:
    explicit ScriptHarness(std::shared_ptr<jsruntime::DependencyProvider> provider = nullptr)
        : delegate(std::make_shared<FileDelegate>()), factory(std::make_unique<jsruntime::ReactNativeFactory>(delegate)) {
        delegate->setDependencyProvider(std::move(provider));
        factory->setConsoleObserver([this](const std::string& level, const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(level == "log" ? line : level + ": " + line);
        });
    }
    ~ScriptHarness() {
        factory->shutdown();
        if (!delegate->path.empty()) std::filesystem::remove(delegate->path);
    }

    // Writes the bundle and starts the app "Corvela" with it; returns once the runtime is idle.
    void start(const std::string& bundle, std::optional<foundation::Record> initialProperties = std::nullopt,
               std::optional<foundation::Record> launchOptions = std::nullopt) {
        delegate->path = (std::filesystem::temp_directory_path() /
                          ("corvela-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++) + ".js"))
                             .string();
        foundation::writeFileAtomically(delegate->path, bundle);
        factory->startReactNativeWithModuleName("Corvela", std::make_shared<uikit::UIWindow>(uikit::CGRect{}),
                                                std::move(initialProperties), std::move(launchOptions));
        factory->waitUntilIdle();
    }

    // Runs one more script and returns the lines written since the last take.
    std::vector<std::string> run(const std::string& script) {
        factory->evaluateScript(script);
        factory->waitUntilIdle();
        return take();
    }

    std::vector<std::string> take() {
        factory->waitUntilIdle();
        std::lock_guard lock(mutex_);
        return std::exchange(lines_, {});
    }

    std::shared_ptr<FileDelegate> delegate;
    std::unique_ptr<jsruntime::ReactNativeFactory> factory;

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

using Lines = std::vector<std::string>;

}  // namespace script_test
