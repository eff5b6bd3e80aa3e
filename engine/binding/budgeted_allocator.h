// The array-buffer allocator the binding kit expects of an isolate whose
// scripts use its members: one with a budget, that hands the members' own
// buffers (image data) out strictly within it.
//
// The allocator may grant some allocations beyond its budget (the small
// ones the engine cannot take a refusal for); a member that can refuse any
// size gracefully asks through AllocateWithinBudget instead.
#ifndef QFJS_ENGINE_BINDING_BUDGETED_ALLOCATOR_H
#define QFJS_ENGINE_BINDING_BUDGETED_ALLOCATOR_H

#include <cstddef>

#include <v8.h>

namespace qfjsbinding {

class BudgetedAllocator : public v8::ArrayBuffer::Allocator {
public:
    // Defined out of line (budgeted_allocator.cc, built without RTTI as V8
    // is): the class's virtual table and type information then come from
    // that one file, never from a file built with RTTI, whose copy would
    // refer to type information of V8's allocator that V8 never emits.
    ~BudgetedAllocator() override;

    // Uninitialised bytes within the budget, small ones too; null when they
    // do not fit. Released with Free like every other block.
    virtual void* AllocateWithinBudget(std::size_t length) = 0;

    // The deleter of a backing store over such a block (data: the allocator).
    static void FreeBlock(void* data, std::size_t length, void* allocator) {
        static_cast<BudgetedAllocator*>(allocator)->Free(data, length);
    }
};

}  // namespace qfjsbinding

#endif
