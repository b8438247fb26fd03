// Placeholder title chunks: no records until the title sequence lands.
#include "tools/bake/bake.h"

static Bytes empty_table() {
    Bytes b;
    put_i32(b, 0);
    return b;
}
Bytes bake_texts() { return empty_table(); }
Bytes bake_typers() { return empty_table(); }
Bytes bake_images() { return empty_table(); }
