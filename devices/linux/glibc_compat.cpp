// What the release's Linux program, with libstdc++ linked in, would otherwise ask of a newer glibc.
#include <cstdint>
#include <ctime>
#include <sys/random.h>

// libstdc++'s random_device, which comes along with the library though the program draws nothing
// from it, asks for arc4random, which glibc has only since 2.36; getrandom (2.25) gives the same,
// so the program runs on the systems of glibc 2.35 as well. Should the kernel give nothing, the
// clock serves.
// Hidden: it serves the libstdc++ linked in, and stands in for glibc nowhere else.
extern "C" __attribute__((visibility("hidden"))) uint32_t arc4random() noexcept {
    uint32_t value = 0;
    if (getrandom(&value, sizeof value, 0) == static_cast<ssize_t>(sizeof value)) return value;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint32_t>(now.tv_nsec) ^ static_cast<uint32_t>(now.tv_sec);
}
