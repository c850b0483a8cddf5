// GTIA_VECTOR_CLONES before a function compiles it three times, for AVX-512, AVX2 and the plain
// x86-64 instruction set, and the processor picks the widest version it has when the program
// starts.
// For loops over many values side by side, which run several times faster in wide vector
// registers. Only element-wise work may differ in width: each element is rounded alike in
// every version, and no sum is reordered (no fast-math, no contraction), so both give the
// same values.
#pragma once

// The sanitizers' run-time cannot stand the resolver that picks the version that early.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define GTIA_NO_VECTOR_CLONES
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GTIA_NO_VECTOR_CLONES
#endif
#if defined(__x86_64__) && defined(__GLIBC__) && !defined(GTIA_NO_VECTOR_CLONES)
#define GTIA_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define GTIA_VECTOR_CLONES
#endif
