// Run a check once in every vector form this processor runs, each forced in
// turn; the forms it cannot run are named in the output rather than passed over
// quietly. A processor that reports AVX-512 (read here apart from the
// rasteriser's own reading) must have the rasteriser choose it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

#include "softraster/vector_forms/processor_forms.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace vector_forms {

inline const char *VectorFormName(int form)
{
    return form == Korvo::MEMIMG_VECTOR_AVX512 ? "AVX-512" : form == Korvo::MEMIMG_VECTOR_AVX2 ? "AVX2" : "base";
}

// Whether the processor reports AVX-512 F, BW and VL and the system saves their
// registers (XCR0: the SSE, AVX, opmask and ZMM states).
inline bool ProcessorReportsAvx512()
{
#if defined(__i386__) || defined(__x86_64__)
    unsigned a, b, c, d;
    if (__get_cpuid_max(0, nullptr) < 7)
        return false;
    __cpuid(1, a, b, c, d);
    if ((c & (1u << 27)) == 0)
        return false;
    unsigned states, high;
    __asm__ volatile("xgetbv" : "=a"(states), "=d"(high) : "c"(0));
    __cpuid_count(7, 0, a, b, c, d);
    const unsigned flags = (1u << 16) | (1u << 30) | (1u << 31);
    return (b & flags) == flags && (states & 0xE6u) == 0xE6u;
#else
    return false;
#endif
}

template <class F>
void ForEachVectorForm(F &&check)
{
    Korvo::SetMemImgVectorFormOverride(-1);
    if (ProcessorReportsAvx512()) {
        ASSERT_EQ(Korvo::CurrentMemImgVectorForm(), Korvo::MEMIMG_VECTOR_AVX512)
            << "the processor reports AVX-512 F, BW and VL with their registers saved";
    }
    for (int form : {Korvo::MEMIMG_VECTOR_BASE, Korvo::MEMIMG_VECTOR_AVX2, Korvo::MEMIMG_VECTOR_AVX512}) {
        if (!Korvo::SetMemImgVectorFormOverride(form)) {
            std::printf("[   NOTE   ] the %s form is not checked: this processor does not run it\n",
                        VectorFormName(form));
            continue;
        }
        SCOPED_TRACE(VectorFormName(form));
        check(form);
    }
    Korvo::SetMemImgVectorFormOverride(-1);
}

}  // namespace vector_forms
