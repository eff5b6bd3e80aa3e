/*
 * Keeps one atomic byte count of the context's array buffers against a fixed cap. Each allocation
 * first reserves its length through Reserve, then asks the engine's default allocator, and gives
 * the reservation back when that returns null; Free returns the bytes. Engine allocations of up to
 * 64 bytes pass even beyond the cap, while AllocateWithinBudget grants nothing over it.
 */
#include "engine/context/array_buffer_allocator.h"

namespace qfjsbinding {

CappedArrayBufferAllocator::CappedArrayBufferAllocator(std::size_t cap)
    : cap_(cap), inner_(v8::ArrayBuffer::Allocator::NewDefaultAllocator()) {}

bool CappedArrayBufferAllocator::Reserve(std::size_t length, std::size_t alwaysGranted) {
    std::size_t current = allocated_.load(std::memory_order_relaxed);
    do {
        // Small grants may have taken the count past the cap.
        if (length > alwaysGranted && (current > cap_ || length > cap_ - current)) return false;
    } while (!allocated_.compare_exchange_weak(current, current + length, std::memory_order_relaxed));
    return true;
}

void* CappedArrayBufferAllocator::Allocate(std::size_t length) {
    if (!Reserve(length, kAlwaysGranted)) return nullptr;
    void* data = inner_->Allocate(length);
    if (!data) allocated_.fetch_sub(length, std::memory_order_relaxed);
    return data;
}

void* CappedArrayBufferAllocator::AllocateUninitialized(std::size_t length) {
    return TakeUninitialized(length, kAlwaysGranted);
}

void* CappedArrayBufferAllocator::AllocateWithinBudget(std::size_t length) {
    return TakeUninitialized(length, 0);
}

void* CappedArrayBufferAllocator::TakeUninitialized(std::size_t length, std::size_t alwaysGranted) {
    if (!Reserve(length, alwaysGranted)) return nullptr;
    void* data = inner_->AllocateUninitialized(length);
    if (!data) allocated_.fetch_sub(length, std::memory_order_relaxed);
    return data;
}

void CappedArrayBufferAllocator::Free(void* data, std::size_t length) {
    inner_->Free(data, length);
    allocated_.fetch_sub(length, std::memory_order_relaxed);
}

}  // namespace qfjsbinding
