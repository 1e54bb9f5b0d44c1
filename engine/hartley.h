// In-place radix-2 decimation-in-time fast Hartley transform.
//
// values:    count doubles; on entry in bit-reversed order
//            (values[k] = x[reverse(k)]), on return in natural order:
//            values[k] = sum_n x[n] * (cos(2*pi*n*k/count) + sin(2*pi*n*k/count)).
// count:     a power of two, at least 16.
// sineTable: count entries sin(2*pi*i/count); cosines are read a quarter
//            period (count/4 entries) further on, so the table must not be
//            shorter than count.
// Scaling:   unnormalised; applying it twice (with the bit reversal between)
//            gives count * x. No allocation, no trigonometry, reentrant.
#pragma once

void hartleyTransform(double* values, int count, const double* sineTable);
