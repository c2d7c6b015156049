#pragma once
// HF_ASSERT(condition, "what to fix"): a check of the engine's own bookkeeping, for states that
// only a bug can reach (a handle freed twice, a cell outside its slab, a frame begun inside a
// frame). Debug and sanitizer builds stop at once with the message and the place, where the
// fault still shows its cause; Release builds compile the check out. Bad input (content,
// files, a player, a caller's argument) is no invariant: it is logged where it arrives and the
// game goes on.
namespace hf::detail {
[[noreturn]] void AssertFailed(const char* condition, const char* message, const char* file, int line);
}  // namespace hf::detail

#if !defined(NDEBUG) || defined(HF_ASSERTS)
#define HF_ASSERT(condition, message) \
    ((condition) ? static_cast<void>(0) : ::hf::detail::AssertFailed(#condition, message, __FILE__, __LINE__))
#else
// Not evaluated, but still compiled, so a check cannot rot and its variables count as used.
#define HF_ASSERT(condition, message) static_cast<void>(sizeof(!(condition)))
#endif
