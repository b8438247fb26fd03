// The constant tables the program carries, generated at build time by seeded code.
#pragma once
#include <cstdint>
#include <vector>

// One generated table: its name (the C++ identifier and the .bin file's stem) and its maker.
struct GeneratedTable {
    const char *name;
    std::vector<uint8_t> (*make)();
};

// Every table the program carries.
extern const GeneratedTable GENERATED_TABLES[];
extern const int GENERATED_TABLE_COUNT;
