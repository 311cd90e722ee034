#pragma once

#include <memory>

namespace jsruntime {

// Owns a record that the runtime made from a script object for one native call, and keeps it
// alive until that call has returned. The record's type is known only to the method that
// receives voidPointer().
class RCTManagedPointer {
public:
    explicit RCTManagedPointer(std::shared_ptr<void> pointer) : pointer_(std::move(pointer)) {}
    void* voidPointer() const { return pointer_.get(); }

private:
    std::shared_ptr<void> pointer_;
};

}  // namespace jsruntime
