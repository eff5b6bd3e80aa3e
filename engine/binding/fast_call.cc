#include "engine/binding/fast_call.h"

#include <atomic>
#include <utility>

namespace qfjsbinding {

namespace {

std::atomic<bool> g_fastCallsEnabled{true};

// A fast call and the guarded call the engine makes when it falls back run
// on the same thread one right after the other, with no script code between
// them; what one leaves for the other is kept per thread.
thread_local fast_call_detail::Leftover t_leftover;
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

void RefuseAfterHostCalls(v8::FastApiCallbackOptions& options, const void* native) {
    options.fallback = true;
    fast_call_detail::Leave({fast_call_detail::Left::kRefused, native, nullptr});
}

void ForgetFastCallOutcome() {
    t_leftover = fast_call_detail::Leftover{};
}

namespace fast_call_detail {

bool g_countFastCalls = false;

void Leave(Leftover left) {
    t_leftover = std::move(left);
}

Leftover Take(const void* native) {
    if (t_leftover.what == Left::kNothing) return {};
    Leftover left = std::exchange(t_leftover, Leftover{});
    if (left.native != native) return {};
    return left;
}

void CountFastCall() {
    g_fastCalls.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace fast_call_detail

}  // namespace qfjsbinding
