// The blit's row kernels, for tests: the eight-pixel ones are used where the
// processor has them, so the four-pixel ones are checked by turning them off.
#pragma once

// False: four-pixel kernels only. True: eight-pixel ones where available.
void rasterAllowWideKernels(bool allowed);
// Whether the eight-pixel kernels run: the processor has them and tests have
// not turned them off.
bool rasterWideKernelsOn();
