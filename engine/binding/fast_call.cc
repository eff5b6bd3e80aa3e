#include "engine/binding/fast_call.h"

#include <atomic>
#include <utility>

namespace qfjsbinding {

namespace {

std::atomic<bool> g_fastCallsEnabled{true};

// A fast call and the guarded call the engine makes when it falls back run
// on the same thread one right after the other, with no script code between
// them; what one leaves for the other is kept per thread.
struct Leftover {
    fast_call_detail::Left what = fast_call_detail::Left::kNothing;
    const void* native = nullptr;
    MethodCallback member = nullptr;
    std::exception_ptr error;
};
thread_local Leftover t_leftover;
thread_local bool t_refusalRequested = false;
std::atomic<std::uint64_t> g_fastCalls{0};

}  // namespace

bool FastCallsEnabled() {
    return g_fastCallsEnabled.load(std::memory_order_relaxed);
}

void SetFastCallsEnabled(bool enabled) {
    g_fastCallsEnabled.store(enabled, std::memory_order_relaxed);
}

void SetFastCallCounting(bool on) {
    fast_call_detail::g_countFastCalls = on;
}

std::uint64_t FastCallCount() {
    return g_fastCalls.load(std::memory_order_relaxed);
}

void RefuseAfterHostCalls(v8::FastApiCallbackOptions& options) {
    options.fallback = true;
    t_refusalRequested = true;
}

void ForgetFastCallOutcome() {
    t_leftover = Leftover{};
    t_refusalRequested = false;
}

namespace fast_call_detail {

bool g_countFastCalls = false;

void Leave(Left what, const void* native, MethodCallback member, std::exception_ptr error) {
    t_leftover = Leftover{what, native, member, std::move(error)};
}

Left Take(const void* native, MethodCallback member, std::exception_ptr* error) {
    if (t_leftover.what == Left::kNothing) return Left::kNothing;
    Leftover left = std::exchange(t_leftover, Leftover{});
    if (left.native != native || left.member != member) return Left::kNothing;
    *error = std::move(left.error);
    return left.what;
}

bool TakeRefusalRequest() {
    return std::exchange(t_refusalRequested, false);
}

void CountFastCall() {
    g_fastCalls.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace fast_call_detail

}  // namespace qfjsbinding
