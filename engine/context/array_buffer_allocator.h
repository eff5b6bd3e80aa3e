// The array-buffer allocator of one filter context.
//
// Array buffers live outside the script heap and its limit, so a script that
// allocates typed arrays in a loop could take all of the host's memory. This
// allocator refuses allocations beyond a per-context budget; the script then
// gets the engine's RangeError and the host lives.
//
// Not every allocation may be refused, though: a typed array of up to 64
// bytes keeps its bytes inside the script heap, and when something needs its
// buffer (reading `.buffer`, handing the array to a host call) the engine
// moves the bytes out through this allocator and treats a refusal as a fatal
// out-of-memory, which would end the host. Allocations that small are
// therefore always granted (and counted); each belongs to an object on the
// script heap, so the heap limit bounds them.
#ifndef QFJS_ENGINE_CONTEXT_ARRAY_BUFFER_ALLOCATOR_H
#define QFJS_ENGINE_CONTEXT_ARRAY_BUFFER_ALLOCATOR_H

#include <atomic>
#include <cstddef>
#include <memory>

#include <v8.h>

#include "engine/binding/budgeted_allocator.h"

namespace qfjsbinding {

class CappedArrayBufferAllocator final : public BudgetedAllocator {
public:
    static constexpr std::size_t kDefaultCap = std::size_t{1} << 30;  // 1 GiB per context
    // The engine's largest typed array kept inside the script heap.
    static constexpr std::size_t kAlwaysGranted = 64;

    explicit CappedArrayBufferAllocator(std::size_t cap = kDefaultCap);

    void* Allocate(std::size_t length) override;
    void* AllocateUninitialized(std::size_t length) override;
    void Free(void* data, std::size_t length) override;

    // For buffers our own members make (image data, file contents).
    void* AllocateWithinBudget(std::size_t length) override;

    std::size_t allocated() const { return allocated_.load(std::memory_order_relaxed); }

private:
    // Counts `length` against the budget; sizes up to `alwaysGranted` are
    // counted even beyond it.
    bool Reserve(std::size_t length, std::size_t alwaysGranted);
    void* TakeUninitialized(std::size_t length, std::size_t alwaysGranted);

    const std::size_t cap_;
    std::atomic<std::size_t> allocated_{0};
    std::unique_ptr<v8::ArrayBuffer::Allocator> inner_;
};

}  // namespace qfjsbinding

#endif
