// The list of generated tables: one row per table, each made by its own file in this folder.
#include "tools/bake/tables/tables.h"

std::vector<uint8_t> make_dice_noise();

const GeneratedTable GENERATED_TABLES[] = {
    {"dice_noise", make_dice_noise},
};
const int GENERATED_TABLE_COUNT = sizeof GENERATED_TABLES / sizeof GENERATED_TABLES[0];
