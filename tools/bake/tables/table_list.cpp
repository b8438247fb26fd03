// The list of generated tables: one row per table, each made by its own file in this folder.
#include "tools/bake/tables/tables.h"

std::vector<uint8_t> make_dice_noise();
std::vector<uint8_t> make_sky_cloud_source();
std::vector<uint8_t> make_sky_ground_texture();

const GeneratedTable GENERATED_TABLES[] = {
    {"dice_noise", make_dice_noise},
    {"sky_cloud_source", make_sky_cloud_source},
    {"sky_ground_texture", make_sky_ground_texture},
};
const int GENERATED_TABLE_COUNT = sizeof GENERATED_TABLES / sizeof GENERATED_TABLES[0];
