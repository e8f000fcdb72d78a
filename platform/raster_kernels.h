// The blit's row kernels, for tests: the eight-pixel ones are used where the
// processor has them, so the four-pixel ones are checked by turning them off.
#pragma once

// The eight-pixel kernels: AVX2 through target attributes, chosen at run time.
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KESTRA_AVX2 1
#endif

// False: four-pixel kernels only. True: eight-pixel ones where available.
void rasterAllowWideKernels(bool allowed);
// Whether the eight-pixel kernels run: the processor has them and tests have
// not turned them off.
bool rasterWideKernelsOn();
