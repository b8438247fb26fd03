// Placeholder Objects background: flat heights.
#include "tools/bake/bake.h"

Bytes bake_kw_bg() { return Bytes(65536, 0); }
