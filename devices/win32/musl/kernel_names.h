// Included ahead of every musl maths source: glibc's <math.h> declares __sin, __cos and __tan (and
// their long double forms) with other types than musl's kernels of the same names, so once the C
// library's <math.h> has made its declarations the kernels take names of their own.
#pragma once
#include <math.h>
#define __sin musl_kernel_sin
#define __cos musl_kernel_cos
#define __tan musl_kernel_tan
#define __sinl musl_kernel_sinl
#define __cosl musl_kernel_cosl
#define __tanl musl_kernel_tanl
