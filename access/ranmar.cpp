/*
 * Seeds a lagged table of 24-bit fractions and draws uniform doubles from it. rmarin must fill a
 * state before ranmar steps it; each draw changes that state, so the order and number of draws
 * decide the later values.
 */
#include "access/ranmar.h"

#include <cstdio>
#include <cstdlib>

namespace ctrlaccess {

void rmarin(RanmarState& s, int ij, int kl) {
    if (ij < 0 || ij > RANMAR_MAX_IJ || kl < 0 || kl > RANMAR_MAX_KL) {
        std::fputs("The first random number seed must have a value between 0 and 31328.\n", stderr);
        std::fputs("The second seed must have a value between 0 and 30081.\n", stderr);
        std::exit(1);
    }
    // Splits the seeds into four small starting values: ij 1802 and kl 9373 give i 12, j 34, k 56
    // and l 78.
    int i = (ij / 177) % 177 + 2;
    int j = ij % 177 + 2;
    int k = (kl / 169) % 178 + 1;
    int l = kl % 169;
    for (int ii = 1; ii <= 97; ++ii) {
        double sum = 0.0;
        double t = 0.5;
        for (int jj = 1; jj <= 24; ++jj) {
            const int m = (((i * j) % 179) * k) % 179;
            i = j;
            j = k;
            k = m;
            l = (53 * l + 1) % 169;
            if ((l * m) % 64 >= 32) sum += t;
            t *= 0.5;
        }
        s.u[ii] = sum;
    }
    s.c = 362436.0 / 16777216.0;
    s.cd = 7654321.0 / 16777216.0;
    s.cm = 16777213.0 / 16777216.0;
    s.i97 = 97;
    s.j97 = 33;
    s.initialised = true;
}

void ranmar(RanmarState& s, std::span<double> out) {
    if (!s.initialised) {
        std::fputs("Call the init routine rmarin() before calling ranmar().\n", stderr);
        std::exit(2);
    }
    for (double& value : out) {
        double uni = s.u[s.i97] - s.u[s.j97];
        if (uni < 0.0) uni += 1.0;
        // The bare lag difference goes back into the table; the c correction below touches only
        // the value handed out.
        s.u[s.i97] = uni;
        // Both indexes step down together and skip the unused slot 0.
        if (--s.i97 == 0) s.i97 = 97;
        if (--s.j97 == 0) s.j97 = 97;
        s.c -= s.cd;
        if (s.c < 0.0) s.c += s.cm;
        uni -= s.c;
        if (uni < 0.0) uni += 1.0;
        value = uni;
    }
}

}  // namespace ctrlaccess
