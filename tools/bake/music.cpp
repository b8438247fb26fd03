// Placeholder soundtrack: silence of the shipped length.
#include "tools/bake/bake.h"

Bytes bake_music() { return Bytes(2773306, 0x80); }
