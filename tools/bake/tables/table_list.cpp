// The list of generated tables: one row per table, each made by its own file in this folder.
#include "tools/bake/tables/tables.h"

const GeneratedTable GENERATED_TABLES[] = {
    {"skaldo_tables_stamp", [] { return std::vector<uint8_t>{1}; }},
};
const int GENERATED_TABLE_COUNT = sizeof GENERATED_TABLES / sizeof GENERATED_TABLES[0];
