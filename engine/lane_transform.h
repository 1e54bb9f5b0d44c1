// The Hartley transform of the extraction window in the lane layout, written
// once for any vector record (O: engine/simd_*.h): the bit-reversed loads
// fused with the first two passes, the passes within the lanes, and the
// scalar helpers the cross-lane passes (lane_two_cross.h, lane_avx2.h) use
// for their leftovers.
// Every value is computed, lane by lane, by exactly the operations of the
// plain transform (tests/support/plain_engine.cpp), with the same operands
// in the same order, so the output bits are the same.
//
// Lane layout. With W = O::kLanes and M = kWindowSize / W, a lane-layout array
// holds natural element l*M + p (lane l, position p) at index p*W + l: the
// vector at position p carries position p of W sub-arrays of M elements.
// Transform passes whose blocks fit in a sub-array (half-span up to M/2) are
// then W copies of the scalar pass side by side, without shuffles; only the
// last log2(W) passes mix lanes (written per instruction set).
//
// Bit-reversed loads fit the layout: element l*M + p of the bit-reversed
// order is natural element bitReverse[p] + reverse(l), so the vector at p
// comes from W consecutive frames (the ring, or a natural-order spectrum) in
// the lane order of O::loadLaneOrder.
//
// The array is larger than the level-1 cache, so every pass over all of it
// streams it through the level-2 cache. The loads therefore run block by
// block (kBlock positions) and take each block through the passes that stay
// within it while it is still in the level-1 cache; only the later passes
// go over the whole array. That changes which butterflies run first, never
// what any butterfly computes.
//
// Internal linkage only (see simd_sse2.h): each kernel set gets its own copy.
#pragma once

#include "engine/engine_state.h"

namespace {

constexpr double kLaneSqrtHalf = 0.7071067811865476;

template <class O>
struct LaneTransform {
    using V = typename O::V;
    static constexpr int W = O::kLanes;
    static constexpr int M = kWindowSize / W;

    // Natural element n of a lane-layout array.
    static double& at(double* x, int n) { return x[(n % M) * W + n / M]; }

    // The length-4 pass on v[0..3] and v[4..7], then the length-8 pass on v[0..7].
    static void spanFourEight(V* v) {
        for (int q = 0; q < 8; q += 4) {
            const V a = v[q], b = v[q + 1], c = v[q + 2], d = v[q + 3];
            const V ab = O::add(a, b), cd = O::add(c, d), amb = O::sub(a, b), cmd = O::sub(c, d);
            v[q] = O::add(ab, cd);
            v[q + 1] = O::add(amb, cmd);
            v[q + 2] = O::sub(ab, cd);
            v[q + 3] = O::sub(amb, cmd);
        }
        const V r = O::set1(kLaneSqrtHalf);
        const V x0 = v[0], x1 = v[1], x2 = v[2], x3 = v[3], x4 = v[4], x5 = v[5], x6 = v[6], x7 = v[7];
        v[0] = O::add(x0, x4);
        v[4] = O::sub(x0, x4);
        v[2] = O::add(x2, x6);
        v[6] = O::sub(x2, x6);
        const V m = O::mul(O::add(x5, x7), r);
        v[1] = O::add(x1, m);
        v[5] = O::sub(x1, m);
        const V t = O::mul(O::sub(x5, x7), r);
        v[3] = O::add(x3, t);
        v[7] = O::sub(x3, t);
    }

    // The pass of half-span 8 on v[0..15] (positions p .. p + 15), in
    // registers, as generalPass computes it.
    static void spanSixteen(V* v, const double* sine, const double* cosine) {
        const V x0 = v[0], x8 = v[8], x4 = v[4], x12 = v[12];
        v[0] = O::add(x0, x8);
        v[8] = O::sub(x0, x8);
        v[4] = O::add(x4, x12);
        v[12] = O::sub(x4, x12);
        for (int k = 1; k < 4; ++k) {
            const V s = O::set1(sine[4 + k]), co = O::set1(cosine[4 + k]);
            const V u = v[8 + k], w = v[16 - k];
            const V t1 = O::add(O::mul(co, u), O::mul(s, w));
            const V t2 = O::sub(O::mul(s, u), O::mul(co, w));
            const V p = v[k], r = v[8 - k];
            v[k] = O::add(p, t1);
            v[8 + k] = O::sub(p, t1);
            v[8 - k] = O::add(r, t2);
            v[16 - k] = O::sub(r, t2);
        }
    }

    // With eight lanes (32 vector registers) the loads take two groups at a
    // time, positions p and p + 8, and run the pass of half-span 8 on them
    // in registers, so the blocks' passes start at 16.
    static constexpr bool kLoadsSpanSixteen = W >= 8;
    static constexpr int kFirstBlockPass = kLoadsSpanSixteen ? 16 : 8;

    // Positions per block of the loads: 16 KB a channel. With fewer than
    // eight lanes a 64-byte source line holds chunks for positions M/2 (or
    // M/4) apart, which smaller blocks would each read the line again for,
    // so those sets load the whole array as one block.
    static constexpr int kBlock = W >= 8 ? 2048 / W : M;
    static constexpr int kBlocks = M / kBlock;

    // The groups of eight positions of the block from position first on, in
    // the order that reads each 64-byte line of the source while it is
    // still cached: the vectors at p and p + M/Q (Q = 8/W vectors a line)
    // load the neighbouring chunks of one line, being the bit-reversed 8/W
    // chunks of it; loadGroup(p) loads and transforms the eight positions
    // from p on.
    template <class LoadGroup>
    static void forEachGroup(int first, LoadGroup loadGroup) {
        constexpr int Q = 8 / W, part = M / Q;
        static_assert(kBlocks == 1 || Q == 1, "blocks hold whole lines");
        for (int p = first; p < first + kBlock / Q; p += 8) {
            for (int t = 0; t < Q; ++t) loadGroup(p + t * part);
        }
    }

    // The same groups in the order that reads the source as eight
    // sequential streams: group t (t = 0 .. M/8 - 1 over all blocks) is the
    // one at position p = 8 reverse(t), whose vector i comes from the chunk
    // at natural W t + reverse3(i) N/8. The block's groups are those whose
    // t ends in the bits of the block's number reversed, so from one to the
    // next each stream moves on by kBlocks chunks.
    template <class LoadGroup>
    static void forEachGroupStreaming(const EngineState& state, int first, LoadGroup loadGroup) {
        constexpr int laneBits = W == 8 ? 3 : W == 4 ? 2 : W == 2 ? 1 : 0;
        constexpr int groupBits = kWindowBits - 3 - laneBits;  // log2(M / 8)
        static_assert(M == 8 << groupBits, "W is 1, 2, 4 or 8");
        const int block = first / kBlock;
        int low = 0;  // block's number, its log2(kBlocks) bits reversed
        for (int b = 1, r = kBlocks / 2; b < kBlocks; b *= 2, r /= 2) low |= (block & b) ? r : 0;
        for (int t = low; t < M / 8; t += kBlocks) loadGroup(8 * (state.bitReverse[t] >> (kWindowBits - groupBits)));
    }

    // The block's groups at p and p + 8 together, in the streaming order of
    // the first: group t + M/16 is at position 8 reverse(t) + 8.
    template <class LoadPair>
    static void forEachGroupPair(const EngineState& state, int first, LoadPair loadPair) {
        forEachGroupStreaming(state, first, [&](int p) {
            if ((p & 8) == 0) loadPair(p);
        });
    }

    // Windowed, bit-reversed load of both channels with the passes within
    // a block.
    static void loadChannels(const EngineState& state, double* left, double* right) {
        const StereoFrame* ring = state.ring;
        for (int first = 0; first < M; first += kBlock) {
            const auto load = [&](int p, V* l, V* r) {
                for (int i = 0; i < 8; ++i) {
                    const int n = state.bitReverse[p + i];
                    O::loadFramesLaneOrder(ring + ((state.ringPos + n) & (kWindowSize - 1)), l[i], r[i]);
                    const V w = O::loadLaneOrder(state.analysisWindowNatural + n);
                    l[i] = O::mul(w, l[i]);
                    r[i] = O::mul(w, r[i]);
                }
                spanFourEight(l);
                spanFourEight(r);
            };
            if constexpr (kLoadsSpanSixteen) {
                forEachGroupPair(state, first, [&](int p) {
                    V l[16], r[16];
                    load(p, l, r);
                    load(p + 8, l + 8, r + 8);
                    spanSixteen(l, state.passSine, state.passCosine);
                    spanSixteen(r, state.passSine, state.passCosine);
                    for (int i = 0; i < 16; ++i) {
                        O::store(left + (p + i) * W, l[i]);
                        O::store(right + (p + i) * W, r[i]);
                    }
                });
            } else {
                forEachGroupStreaming(state, first, [&](int p) {
                    V l[8], r[8];
                    load(p, l, r);
                    for (int i = 0; i < 8; ++i) {
                        O::store(left + (p + i) * W, l[i]);
                        O::store(right + (p + i) * W, r[i]);
                    }
                });
            }
            blockPasses(state, left + first * W);
            blockPasses(state, right + first * W);
        }
    }

    // Bit-reversed load of a natural-order spectrum with the passes within a
    // block. With eight lanes each vector is a whole line of the spectrum,
    // so the groups come in the streaming order (two at a time, see
    // kLoadsSpanSixteen); with fewer, in line order.
    static void loadSpectrum(const EngineState& state, const double* natural, double* lanes) {
        for (int first = 0; first < M; first += kBlock) {
            const auto load = [&](int p, V* v) {
                for (int i = 0; i < 8; ++i) v[i] = O::loadLaneOrder(natural + state.bitReverse[p + i]);
                spanFourEight(v);
            };
            if constexpr (kLoadsSpanSixteen) {
                forEachGroupPair(state, first, [&](int p) {
                    V v[16];
                    load(p, v);
                    load(p + 8, v + 8);
                    spanSixteen(v, state.passSine, state.passCosine);
                    for (int i = 0; i < 16; ++i) O::store(lanes + (p + i) * W, v[i]);
                });
            } else {
                forEachGroup(first, [&](int p) {
                    V v[8];
                    load(p, v);
                    for (int i = 0; i < 8; ++i) O::store(lanes + (p + i) * W, v[i]);
                });
            }
            blockPasses(state, lanes + first * W);
        }
    }

    // One general pass of half-span c (8 <= c <= count/2) on all lanes at
    // once, on the count positions from x on.
    static void generalPass(double* x, int c, const double* sine, const double* cosine, int count = M) {
        const int half = c / 2;
        for (int h = 0; h < count; h += 2 * c) {
            double* b = x + h * W;
            const V x0 = O::load(b), xc = O::load(b + c * W);
            O::store(b, O::add(x0, xc));
            O::store(b + c * W, O::sub(x0, xc));
            const V xh = O::load(b + half * W), xch = O::load(b + (c + half) * W);
            O::store(b + half * W, O::add(xh, xch));
            O::store(b + (c + half) * W, O::sub(xh, xch));
            for (int k = 1; k < half; ++k) {
                const V s = O::set1(sine[half + k]), co = O::set1(cosine[half + k]);
                const V u = O::load(b + (c + k) * W), v = O::load(b + (2 * c - k) * W);
                const V t1 = O::add(O::mul(co, u), O::mul(s, v));
                const V t2 = O::sub(O::mul(s, u), O::mul(co, v));
                const V p = O::load(b + k * W), r = O::load(b + (c - k) * W);
                O::store(b + k * W, O::add(p, t1));
                O::store(b + (c + k) * W, O::sub(p, t1));
                O::store(b + (c - k) * W, O::add(r, t2));
                O::store(b + (2 * c - k) * W, O::sub(r, t2));
            }
        }
    }

    // The butterfly of the general pass in registers: p, u, r, v are the
    // values at k, c + k, c - k, 2c - k, and become the results there.
    static void butterfly(V& p, V& u, V& r, V& v, V s, V co) {
        const V t1 = O::add(O::mul(co, u), O::mul(s, v));
        const V t2 = O::sub(O::mul(s, u), O::mul(co, v));
        const V pIn = p, rIn = r;
        p = O::add(pIn, t1);
        u = O::sub(pIn, t1);
        r = O::add(rIn, t2);
        v = O::sub(rIn, t2);
    }

    // The passes of half-spans c and 2c (8 <= c, 2c <= count/2) in one
    // sweep over the count positions from x on.
    // Butterfly k of the pass c in the blocks at 0 and 2c and butterflies k
    // and c - k of the pass 2c read and write the same eight positions k,
    // c -+ k, 2c -+ k, 3c -+ k, 4c - k; likewise 0, c, 2c, 3c (the specials of
    // both) and c/2 + i c (the specials of the pass c, butterfly c/2 of the
    // pass 2c). So each group is loaded once, goes through both passes in
    // registers and is stored once: every butterfly as in generalPass.
    static void passPair(double* x, int c, const double* sine, const double* cosine, int count = M) {
        const int half = c / 2;
        const double* sine2 = sine + c;  // the pass 2c's twiddles
        const double* cosine2 = cosine + c;
        const V sMid = O::set1(sine2[half]), coMid = O::set1(cosine2[half]);
        for (int h = 0; h < count; h += 4 * c) {
            double* b = x + h * W;
            {
                const V x0 = O::load(b), xc = O::load(b + c * W);
                const V x2c = O::load(b + 2 * c * W), x3c = O::load(b + 3 * c * W);
                const V y0 = O::add(x0, xc), yc = O::sub(x0, xc);
                const V y2c = O::add(x2c, x3c), y3c = O::sub(x2c, x3c);
                O::store(b, O::add(y0, y2c));
                O::store(b + 2 * c * W, O::sub(y0, y2c));
                O::store(b + c * W, O::add(yc, y3c));
                O::store(b + 3 * c * W, O::sub(yc, y3c));
            }
            {
                const V xh = O::load(b + half * W), xch = O::load(b + (c + half) * W);
                const V x2ch = O::load(b + (2 * c + half) * W), x3ch = O::load(b + (3 * c + half) * W);
                V a = O::add(xh, xch), e = O::sub(xh, xch), f = O::add(x2ch, x3ch), g = O::sub(x2ch, x3ch);
                // Butterfly c/2 of the pass 2c: p, r at c/2, 3c/2; u, v at 5c/2, 7c/2.
                butterfly(a, f, e, g, sMid, coMid);
                O::store(b + half * W, a);
                O::store(b + (c + half) * W, e);
                O::store(b + (2 * c + half) * W, f);
                O::store(b + (3 * c + half) * W, g);
            }
            for (int k = 1; k < half; ++k) {
                V x0 = O::load(b + k * W), x1 = O::load(b + (c - k) * W);
                V x2 = O::load(b + (c + k) * W), x3 = O::load(b + (2 * c - k) * W);
                V x4 = O::load(b + (2 * c + k) * W), x5 = O::load(b + (3 * c - k) * W);
                V x6 = O::load(b + (3 * c + k) * W), x7 = O::load(b + (4 * c - k) * W);
                const V s = O::set1(sine[half + k]), co = O::set1(cosine[half + k]);
                butterfly(x0, x2, x1, x3, s, co);  // pass c, block 0
                butterfly(x4, x6, x5, x7, s, co);  // pass c, block 2c
                butterfly(x0, x4, x3, x7, O::set1(sine2[k]), O::set1(cosine2[k]));          // pass 2c, k
                butterfly(x1, x5, x2, x6, O::set1(sine2[c - k]), O::set1(cosine2[c - k]));  // pass 2c, c - k
                O::store(b + k * W, x0);
                O::store(b + (c - k) * W, x1);
                O::store(b + (c + k) * W, x2);
                O::store(b + (2 * c - k) * W, x3);
                O::store(b + (2 * c + k) * W, x4);
                O::store(b + (3 * c - k) * W, x5);
                O::store(b + (3 * c + k) * W, x6);
                O::store(b + (4 * c - k) * W, x7);
            }
        }
    }

    // The passes of half-spans c, 2c .. last on the count positions from x
    // on, two at a time where they can.
    static void passesFrom(const EngineState& state, double* x, int c, int last, int count) {
        for (; 2 * c <= last; c *= 4) passPair(x, c, state.passSine, state.passCosine, count);
        if (c <= last) generalPass(x, c, state.passSine, state.passCosine, count);
    }

    // The passes within a block the loads leave (half-spans kFirstBlockPass
    // .. kBlock/2), on the block at x.
    static void blockPasses(const EngineState& state, double* x) {
        passesFrom(state, x, kFirstBlockPass, kBlock / 2, kBlock);
    }

    // The passes that stay within a sub-array but span blocks (half-spans
    // kBlock .. M/2), after the loads.
    static void inLanePasses(const EngineState& state, double* x) { passesFrom(state, x, kBlock, M / 2, M); }

    // Butterfly k of the pass of half-span c at block h, one element at a
    // time, on a lane-layout array: for the few butterflies the vector
    // loops of the cross-lane passes leave over.
    static void butterflyAt(double* x, int h, int c, int k, double s, double co) {
        const double u = at(x, h + c + k), v = at(x, h + 2 * c - k);
        const double t1 = co * u + s * v;
        const double t2 = s * u - co * v;
        const double p = at(x, h + k), r = at(x, h + c - k);
        at(x, h + k) = p + t1;
        at(x, h + c + k) = p - t1;
        at(x, h + c - k) = r + t2;
        at(x, h + 2 * c - k) = r - t2;
    }

    // The two butterflies without twiddle (k = 0 and k = c/2) of the block at h.
    static void specialsAt(double* x, int h, int c) {
        const int half = c / 2;
        const double x0 = at(x, h), xc = at(x, h + c), xh = at(x, h + half), xch = at(x, h + c + half);
        at(x, h) = x0 + xc;
        at(x, h + c) = x0 - xc;
        at(x, h + half) = xh + xch;
        at(x, h + c + half) = xh - xch;
    }

    // The same butterfly of the last pass (c = kHalfWindow), reading a
    // lane-layout array and writing the natural-order result y.
    static void lastButterflyAt(double* x, double* y, int k, double s, double co) {
        constexpr int c = kHalfWindow;
        const double u = at(x, c + k), v = at(x, 2 * c - k);
        const double t1 = co * u + s * v;
        const double t2 = s * u - co * v;
        const double p = at(x, k), r = at(x, c - k);
        y[k] = p + t1;
        y[c + k] = p - t1;
        y[c - k] = r + t2;
        y[2 * c - k] = r - t2;
    }

    // The special butterflies (k = 0 and k = c/2) of the last pass.
    static void lastSpecials(double* x, double* y) {
        constexpr int c = kHalfWindow, half = c / 2;
        const double x0 = at(x, 0), xc = at(x, c), xh = at(x, half), xch = at(x, c + half);
        y[0] = x0 + xc;
        y[c] = x0 - xc;
        y[half] = xh + xch;
        y[c + half] = xh - xch;
    }
};

}  // namespace
