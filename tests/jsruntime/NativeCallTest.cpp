#include "platform/jsruntime/NativeCall.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace {

using jsruntime::NativeCall;
using jsruntime::RCTBridgeModule;
using jsruntime::RCTPromiseRejectBlock;
using jsruntime::RCTPromiseResolveBlock;

class Module : public RCTBridgeModule {
public:
    std::string moduleName() const override { return "M"; }
};

// A binding of `Size` bytes that counts how often it ran and makes its life visible through a
// shared pointer's use count.
template <std::size_t Size>
struct Binding {
    std::shared_ptr<int> runs;
    std::array<char, Size> padding{};
    void operator()(RCTBridgeModule&, const RCTPromiseResolveBlock&, const RCTPromiseRejectBlock&) const { ++*runs; }
};

template <std::size_t Size>
void runMovedAndDestroyed() {
    Module module;
    auto runs = std::make_shared<int>(0);
    {
        std::vector<NativeCall> calls;
        calls.emplace_back(Binding<Size>{runs});
        for (int i = 0; i < 100; ++i) calls.emplace_back(Binding<Size>{runs});  // moves on growth
        NativeCall moved = std::move(calls[0]);
        EXPECT_FALSE(calls[0]);
        moved(module, {}, {});
        calls[1] = std::move(moved);  // the old binding is released
        for (std::size_t i = 1; i < calls.size(); ++i) calls[i](module, {}, {});
        EXPECT_EQ(*runs, 101);
        EXPECT_EQ(runs.use_count(), 101);  // one per live call, none leaked by the moves
    }
    EXPECT_EQ(runs.use_count(), 1);
}

TEST(NativeCall, SmallAndLargeBindingsRunMoveAndReleaseOnce) {
    runMovedAndDestroyed<8>();    // held in the call
    runMovedAndDestroyed<200>();  // on the heap
}

}  // namespace
