// The AVX-512 kernels' three cross-lane passes (half-spans 1024, 2048 and
// 4096) in one sweep; lane l, position p holds natural element 1024 l + p
// (see lane_transform.h). Only for translation units built with
// -mavx512f -mavx512dq -mno-fma. Internal linkage, like the rest.
//
// Every butterfly k of the three passes touches positions k and 1024 - k
// only. So a step loads positions k .. k + 7 and 1024 - k - 7 .. 1024 - k,
// transposes each group of eight (T[l] lane i = natural 1024 l + k + i,
// U[l] lane i = natural 1024 l + 1024 - k - i), and then every butterfly of
// the three passes on them is a vector butterfly over eight consecutive k,
// with contiguous (or reversed) twiddles; after the last pass T and U hold
// natural-order output, stored without a second transpose. The last step
// (k = 505) takes position 512 in lane 7 of both groups, where its results
// mean nothing; positions 0 and 512 then go through their butterflies one
// element at a time and overwrite what that lane stored.
#pragma once

#include "engine/lane_transform.h"
#include "engine/simd_avx512.h"

namespace {

using Avx512Lanes = LaneTransform<Avx512>;

namespace avx512cross {

using V = __m512d;
constexpr int kPositions = Avx512Lanes::M;  // 1024
constexpr int kMiddle = kPositions / 2;             // 512
constexpr int kLastVectorK = kMiddle - 7;            // the last step ends at position 512

// r[i] lane l becomes r[l] lane i.
inline void transpose(V* r) {
    V t[8], u[8];
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm512_unpacklo_pd(r[i], r[i + 1]);      // r_i[0] r_i+1[0] r_i[2] r_i+1[2] ..
        t[i + 1] = _mm512_unpackhi_pd(r[i], r[i + 1]);  // r_i[1] r_i+1[1] r_i[3] r_i+1[3] ..
    }
    const __m512i even = _mm512_set_epi64(13, 12, 5, 4, 9, 8, 1, 0);
    const __m512i odd = _mm512_set_epi64(15, 14, 7, 6, 11, 10, 3, 2);
    for (int q = 0; q < 8; q += 4) {
        u[q] = _mm512_permutex2var_pd(t[q], even, t[q + 2]);      // rows q .. q+3 of columns 0, 4
        u[q + 2] = _mm512_permutex2var_pd(t[q], odd, t[q + 2]);   // columns 2, 6
        u[q + 1] = _mm512_permutex2var_pd(t[q + 1], even, t[q + 3]);  // columns 1, 5
        u[q + 3] = _mm512_permutex2var_pd(t[q + 1], odd, t[q + 3]);   // columns 3, 7
    }
    for (int l = 0; l < 4; ++l) {
        r[l] = _mm512_shuffle_f64x2(u[l], u[l + 4], 0x44);
        r[l + 4] = _mm512_shuffle_f64x2(u[l], u[l + 4], 0xEE);
    }
}

inline void butterfly(V& p, V& u, V& r, V& v, V s, V co) { Avx512Lanes::butterfly(p, u, r, v, s, co); }

// The butterflies base + k + i (forward) and base - k - i (backward) of the
// pass of half-span c, block h, on the transposed groups.
template <int c, int h, int base>
inline void forward(V* T, V* U, const double* sine, const double* cosine, int k) {
    const int at = c / 2 + base + k;
    butterfly(T[(h + base) / kPositions], T[(h + c + base) / kPositions], U[(h + c - base) / kPositions - 1],
              U[(h + 2 * c - base) / kPositions - 1], Avx512::load(sine + at), Avx512::load(cosine + at));
}
template <int c, int h, int base>
inline void backward(V* T, V* U, const double* sine, const double* cosine, int k) {
    const int at = c / 2 + base - k - 7;
    butterfly(U[(h + base) / kPositions - 1], U[(h + c + base) / kPositions - 1], T[(h + c - base) / kPositions],
              T[(h + 2 * c - base) / kPositions], Avx512::loadReversed(sine + at), Avx512::loadReversed(cosine + at));
}

// Positions 0 and 512 through the three passes in place, then into y.
inline void leftovers(double* x, double* y, const EngineState& state) {
    for (int c = kPositions; c <= kHalfWindow; c *= 2) {
        const double* sine = state.passSine + c / 2;
        const double* cosine = state.passCosine + c / 2;
        for (int h = 0; h < kWindowSize; h += 2 * c) {
            Avx512Lanes::specialsAt(x, h, c);  // positions 0 and 512 (c = 1024) or 0
            for (int b = kMiddle; b < c / 2; b += kMiddle) {
                Avx512Lanes::butterflyAt(x, h, c, b, sine[b], cosine[b]);
            }
        }
    }
    for (int n = 0; n < kWindowSize; n += kPositions) {
        y[n] = Avx512Lanes::at(x, n);
        y[n + kMiddle] = Avx512Lanes::at(x, n + kMiddle);
    }
}

void lastThreePasses(double* x, double* y, const EngineState& state) {
    const double* sine = state.passSine;
    const double* cosine = state.passCosine;
    for (int k = 1; k <= kLastVectorK; k += 8) {
        V T[8], U[8];
        for (int i = 0; i < 8; ++i) {
            T[i] = Avx512::load(x + 8 * (k + i));
            U[i] = Avx512::load(x + 8 * (kPositions - k - i));
        }
        transpose(T);
        transpose(U);
        forward<1024, 0, 0>(T, U, sine, cosine, k);
        forward<1024, 2048, 0>(T, U, sine, cosine, k);
        forward<1024, 4096, 0>(T, U, sine, cosine, k);
        forward<1024, 6144, 0>(T, U, sine, cosine, k);
        forward<2048, 0, 0>(T, U, sine, cosine, k);
        backward<2048, 0, 1024>(T, U, sine, cosine, k);
        forward<2048, 4096, 0>(T, U, sine, cosine, k);
        backward<2048, 4096, 1024>(T, U, sine, cosine, k);
        forward<4096, 0, 0>(T, U, sine, cosine, k);
        backward<4096, 0, 1024>(T, U, sine, cosine, k);
        forward<4096, 0, 1024>(T, U, sine, cosine, k);
        backward<4096, 0, 2048>(T, U, sine, cosine, k);
        for (int l = 0; l < 8; ++l) {
            Avx512::store(y + l * kPositions + k, T[l]);
            Avx512::storeReversed(y + l * kPositions + kPositions - k - 7, U[l]);
        }
    }
    leftovers(x, y, state);
}

}  // namespace avx512cross

void avx512LastPasses(double* x, double* y, const EngineState& state) { avx512cross::lastThreePasses(x, y, state); }

}  // namespace
