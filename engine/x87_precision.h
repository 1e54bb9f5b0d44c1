// The 32-bit Windows runtime computes sin, cos and pow on the x87 unit,
// whose precision and rounding come from the calling thread's control word:
// programs built with MSVC run at 53 bits, mingw programs at 64. The tables
// are built under a fixed control word, so their bits (and so the plug-in's
// output) do not depend on the host program. Elsewhere this does nothing:
// x86-64 and AArch64 libraries compute in SSE2 or NEON doubles.
#pragma once

#if defined(__i386__) && defined(__GNUC__)
struct X87TablePrecision {
    unsigned short saved;

    X87TablePrecision() {
        __asm__ volatile("fnstcw %0" : "=m"(saved));
        // Precision control 11 (64 bits), rounding control 00 (nearest);
        // exception masks kept.
        const unsigned short fixed = static_cast<unsigned short>((saved & ~0x0C00) | 0x0300);
        __asm__ volatile("fldcw %0" : : "m"(fixed));
    }
    ~X87TablePrecision() { __asm__ volatile("fldcw %0" : : "m"(saved)); }
    X87TablePrecision(const X87TablePrecision&) = delete;
    X87TablePrecision& operator=(const X87TablePrecision&) = delete;
};
#else
struct X87TablePrecision {};
#endif
