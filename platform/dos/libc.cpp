// The DOS build's small C and C++ run-time library: what the compiled code
// calls besides platform/pc.h (memory and string functions, the x87
// mathematics, operator new and delete on the DOS heap, static destructor
// registration, 64-bit division).
#include <cstddef>
#include <cstdint>
#include <bits/functexcept.h>
#include <new>

#include "platform/dos/dos.h"
#include "platform/dos/trig.h"
#include "platform/dos/x87math.h"
#include "platform/pc.h"
#include "platform/runtime.h"

extern "C" {

// Four bytes a step, then the rest one by one.
void* memcpy(void* to, const void* from, size_t n) {
  auto* d = static_cast<uint8_t*>(to);
  const auto* s = static_cast<const uint8_t*>(from);
  size_t words = n / 4, rest = n % 4;
  __asm__ volatile("rep movsl (%%esi), %%es:(%%edi)" : "+D"(d), "+S"(s), "+c"(words) : : "memory");
  __asm__ volatile("rep movsb (%%esi), %%es:(%%edi)" : "+D"(d), "+S"(s), "+c"(rest) : : "memory");
  return to;
}

void* memmove(void* to, const void* from, size_t n) {
  auto* d = static_cast<uint8_t*>(to);
  const auto* s = static_cast<const uint8_t*>(from);
  if (d <= s || d >= s + n) return memcpy(to, from, n);
  while (n-- > 0) d[n] = s[n];
  return to;
}

void* memset(void* to, int value, size_t n) {
  auto* d = static_cast<uint8_t*>(to);
  const uint32_t fill = uint8_t(value) * 0x01010101u;
  size_t words = n / 4, rest = n % 4;
  __asm__ volatile("rep stosl %%eax, %%es:(%%edi)" : "+D"(d), "+c"(words) : "a"(fill) : "memory");
  __asm__ volatile("rep stosb %%al, %%es:(%%edi)" : "+D"(d), "+c"(rest) : "a"(fill) : "memory");
  return to;
}

int memcmp(const void* a, const void* b, size_t n) {
  const auto* x = static_cast<const uint8_t*>(a);
  const auto* y = static_cast<const uint8_t*>(b);
  for (size_t i = 0; i < n; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

size_t strlen(const char* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

int strncmp(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const auto x = uint8_t(a[i]);
    const auto y = uint8_t(b[i]);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  return 0;
}

int strcmp(const char* a, const char* b) { return strncmp(a, b, SIZE_MAX); }

double sqrt(double x) { return x87::Sqrt(x); }
double nearbyint(double x) { return x87::NearbyInt(x); }
double rint(double x) { return x87::NearbyInt(x); }

// Static destructors: the programs end through DosExit, which does not run
// them, as a DOS program's end does not.
void* __dso_handle = nullptr;
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }
void __cxa_pure_virtual() { rt::RunError(211, "__cxa_pure_virtual"); }

// 64-bit division for the compiler (shift and subtract).
uint64_t __udivmoddi4(uint64_t n, uint64_t d, uint64_t* remainder) {
  if (d == 0) rt::RunError(200, "__udivmoddi4");
  uint64_t q = 0;
  uint64_t r = 0;
  for (int bit = 63; bit >= 0; --bit) {
    r = r << 1 | ((n >> bit) & 1);
    if (r >= d) {
      r -= d;
      q |= uint64_t(1) << bit;
    }
  }
  if (remainder != nullptr) *remainder = r;
  return q;
}
uint64_t __udivdi3(uint64_t n, uint64_t d) { return __udivmoddi4(n, d, nullptr); }
uint64_t __umoddi3(uint64_t n, uint64_t d) {
  uint64_t r = 0;
  __udivmoddi4(n, d, &r);
  return r;
}
int64_t __divdi3(int64_t n, int64_t d) {
  const bool negative = (n < 0) != (d < 0);
  const uint64_t q = __udivmoddi4(n < 0 ? 0 - uint64_t(n) : uint64_t(n), d < 0 ? 0 - uint64_t(d) : uint64_t(d), nullptr);
  return negative ? int64_t(0 - q) : int64_t(q);
}
int64_t __moddi3(int64_t n, int64_t d) {
  uint64_t r = 0;
  __udivmoddi4(n < 0 ? 0 - uint64_t(n) : uint64_t(n), d < 0 ? 0 - uint64_t(d) : uint64_t(d), &r);
  return n < 0 ? int64_t(0 - r) : int64_t(r);
}

}  // extern "C"

// Sine and cosine: platform/dos/trig.h.
extern "C" double sin(double x) { return trig::LibrarySin(x); }
extern "C" double cos(double x) { return trig::LibraryCos(x); }

namespace std {
const nothrow_t nothrow{};
}  // namespace std

// operator new and delete on the DOS heap; a block keeps its size in front.
namespace {
void* Allocate(size_t bytes) {
  auto* block = static_cast<uint32_t*>(rt::GetMem(uint32_t(bytes) + 8, "operator new"));
  block[0] = uint32_t(bytes) + 8;
  return block + 2;
}
void Release(void* p) {
  if (p == nullptr) return;
  auto* block = static_cast<uint32_t*>(p) - 2;
  rt::FreeMem(block, block[0]);
}

// The nothrow forms give nullptr where the heap cannot hold the block
// (the caches that only make drawing faster ask this way).
void* AllocateOrNull(size_t bytes) {
  auto* block = static_cast<uint32_t*>(pc::DosAlloc(uint32_t(bytes) + 8));
  if (block == nullptr) return nullptr;
  block[0] = uint32_t(bytes) + 8;
  return block + 2;
}
}  // namespace

void* operator new(size_t bytes) { return Allocate(bytes); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return AllocateOrNull(bytes); }
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept { return AllocateOrNull(bytes); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void* operator new[](size_t bytes) { return Allocate(bytes); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }

// The rounding mode: the x87 control word's rounding field, whose values
// are the FE_ constants of the i386 <cfenv>.
extern "C" int fegetround() {
  uint16_t control = 0;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  return control & 0x0C00;
}

extern "C" int abs(int value) { return value < 0 ? -value : value; }

// What the header-only parts of the standard library call when a string
// operation fails; the programs' strings never get there.
namespace std {
void __throw_out_of_range_fmt(const char*, ...) { rt::RunError(201, "std::string"); }
void __throw_length_error(const char*) { rt::RunError(201, "std::string"); }
void __throw_logic_error(const char*) { rt::RunError(201, "std::string"); }
void __throw_bad_alloc() { rt::RunError(rt::kHeapOverflow, "operator new"); }
void __throw_bad_array_new_length() { rt::RunError(rt::kHeapOverflow, "operator new"); }
}  // namespace std
