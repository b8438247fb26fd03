// The four-lane vector types of the render loops: four 32-bit words in one 16-byte register.
#pragma once
#include <cstdint>

// GCC and clang vector extensions: the compiler picks the instructions (SSE2, NEON, WebAssembly
// SIMD) or splits them into scalar code, lane by lane with the same integer results everywhere.
// Four packed pixels, or four unsigned words of any table.
typedef uint32_t Words __attribute__((vector_size(16)));
// Four signed words: comparisons give lanes of all ones or zero, right shifts are arithmetic.
typedef int32_t SignedWords __attribute__((vector_size(16)));
static_assert(sizeof(Words) == 16 && sizeof(SignedWords) == 16);
