#pragma once

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/jsruntime/RCTBridgeModule.h"

namespace jsruntime {

// A native call bound to its converted arguments, made on the JavaScript thread and run once on
// the module queue. A selector's few arguments fit in the call itself, so that a call usually
// costs no allocation on one thread and no release on the other; larger bindings go to the heap.
// Move-only; an empty call must not be run. Not safe to share between threads while moving.
class NativeCall {
public:
    NativeCall() = default;
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, NativeCall>>>
    NativeCall(F&& function) {  // NOLINT: a selector returns its lambda as the call
        using T = std::decay_t<F>;
        if constexpr (sizeof(T) <= kInline && alignof(T) <= alignof(std::max_align_t) &&
                      std::is_nothrow_move_constructible_v<T>) {
            new (storage_) T(std::forward<F>(function));
            ops_ = &kInlineOps<T>;
        } else {
            new (storage_) T*(new T(std::forward<F>(function)));
            ops_ = &kHeapOps<T>;
        }
    }
    NativeCall(NativeCall&& other) noexcept { take(other); }
    NativeCall& operator=(NativeCall&& other) noexcept {
        if (this != &other) {
            reset();
            take(other);
        }
        return *this;
    }
    ~NativeCall() { reset(); }

    explicit operator bool() const { return ops_ != nullptr; }
    void operator()(RCTBridgeModule& module, const RCTPromiseResolveBlock& resolve,
                    const RCTPromiseRejectBlock& reject) const {
        ops_->call(const_cast<unsigned char*>(storage_), module, resolve, reject);
    }

private:
    static constexpr std::size_t kInline = 64;
    struct Ops {
        void (*call)(void*, RCTBridgeModule&, const RCTPromiseResolveBlock&, const RCTPromiseRejectBlock&);
        void (*move)(void* from, void* to) noexcept;
        void (*destroy)(void*) noexcept;
    };
    template <class T>
    static constexpr Ops kInlineOps{
        [](void* p, RCTBridgeModule& m, const RCTPromiseResolveBlock& r, const RCTPromiseRejectBlock& j) {
            (*static_cast<T*>(p))(m, r, j);
        },
        [](void* from, void* to) noexcept {
            new (to) T(std::move(*static_cast<T*>(from)));
            static_cast<T*>(from)->~T();
        },
        [](void* p) noexcept { static_cast<T*>(p)->~T(); }};
    template <class T>
    static constexpr Ops kHeapOps{
        [](void* p, RCTBridgeModule& m, const RCTPromiseResolveBlock& r, const RCTPromiseRejectBlock& j) {
            (**static_cast<T**>(p))(m, r, j);
        },
        [](void* from, void* to) noexcept { new (to) T*(*static_cast<T**>(from)); },
        [](void* p) noexcept { delete *static_cast<T**>(p); }};

    void take(NativeCall& other) noexcept {
        if (!other.ops_) return;
        other.ops_->move(other.storage_, storage_);
        ops_ = std::exchange(other.ops_, nullptr);
    }
    void reset() noexcept {
        if (ops_) std::exchange(ops_, nullptr)->destroy(storage_);
    }

    alignas(std::max_align_t) unsigned char storage_[kInline];
    const Ops* ops_ = nullptr;
};

}  // namespace jsruntime
