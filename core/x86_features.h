#pragma once
// SPHERE_X86_HAS(GLIBC_NAME, "compiler-name"): whether this x86 processor runs a feature, as
// glibc (2.33 on) read it before the program started; elsewhere (MinGW), and with Clang, whose
// C++ does not know the _Bool of glibc's header, as the compiler's check reads it. That check
// links libgcc's own reading, which every program with it runs at its start: a dozen CPUID
// instructions, about 75 µs in a virtual machine.
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#include <sys/platform/x86.h>
#define SPHERE_X86_HAS(glibcName, compilerName) CPU_FEATURE_ACTIVE(glibcName)
#else
// __builtin_cpu_init: a static initialiser may ask before libgcc's reading has run
#define SPHERE_X86_HAS(glibcName, compilerName) \
    (__builtin_cpu_init(), __builtin_cpu_supports(compilerName))
#endif
