/*
 * Holds the allocator's out-of-line destructor, so its virtual table is emitted here.
 */
#include "engine/binding/budgeted_allocator.h"

namespace qfjsbinding {

BudgetedAllocator::~BudgetedAllocator() = default;

}  // namespace qfjsbinding
