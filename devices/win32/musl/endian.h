// The byte order musl's maths internals ask <endian.h> for (x86-64 Windows: little-endian).
#pragma once
#define __LITTLE_ENDIAN 1234
#define __BIG_ENDIAN 4321
#define __BYTE_ORDER __LITTLE_ENDIAN
