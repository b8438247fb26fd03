// Placeholder Voxel chunk: flat records of the right size.
#include "tools/bake/bake.h"

Bytes bake_voxel() {
    Bytes b;
    put_i32(b, 128);
    put_i32(b, -332800);
    for (int k = 0; k < 128; ++k) {
        put_i32(b, k < 64 ? k : 64 + 2 * (k - 64));
        put_i32(b, k < 64 ? 1 : 2);
        put_i32(b, -256);
        put_i32(b, 140);
    }
    for (int i = 0; i < 1024; ++i) put_i16(b, 0);
    return b;
}
