// An operator new that fails on request, for the allocation-failure driver
// (allocation_failures.py). Preloaded into the interpreter with LD_PRELOAD,
// it replaces every form of operator new of the process; the driver arms it
// through ctypes:
//
//   failing_new_arm(k)   the k-th allocation from now throws std::bad_alloc
//                        (the nothrow forms return null); 0 disarms
//   failing_new_disarm() disarms, returning how many allocations failed
//
// Only that one allocation fails: the unwinding after it allocates freely.
// Memory comes from malloc, which the default operator delete frees.

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

long countdown = 0;  // allocations left up to the failing one; 0: disarmed
long failed = 0;

bool fail_now() {
    if (countdown == 0 || --countdown > 0) return false;
    ++failed;
    return true;
}

void* allocate(std::size_t size, std::size_t alignment) noexcept {
    if (fail_now()) return nullptr;
    if (size == 0) size = 1;
    if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void* allocate_or_throw(std::size_t size, std::size_t alignment) {
    if (void* p = allocate(size, alignment)) return p;
    throw std::bad_alloc();
}

constexpr std::size_t PLAIN = alignof(std::max_align_t);

}  // namespace

extern "C" __attribute__((visibility("default"))) void failing_new_arm(long k) {
    countdown = k;
    failed = 0;
}

extern "C" __attribute__((visibility("default"))) long failing_new_disarm() {
    countdown = 0;
    return failed;
}

void* operator new(std::size_t size) { return allocate_or_throw(size, PLAIN); }
void* operator new[](std::size_t size) { return allocate_or_throw(size, PLAIN); }
void* operator new(std::size_t size, std::align_val_t a) {
    return allocate_or_throw(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return allocate_or_throw(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, PLAIN);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, PLAIN);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(a));
}
