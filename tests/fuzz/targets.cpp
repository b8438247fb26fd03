// The fuzz targets: each builds the smallest archive that reaches its loader, in memory, loads it
// through the program's own code and draws just enough to read what was loaded.
#include "tests/fuzz/targets.h"
#include "archive/archive.h"
#include "archive/archive_writer.h"
#include "archive/fatal.h"
#include "devices/sound.h"
#include "effects/fireclouds_internal.h"
#include "effects/leaf_tunnel_internal.h"
#include "effects/nebula_internal.h"
#include "effects/objects_internal.h"
#include "effects/polar_voxel_internal.h"
#include "effects/tunnel_internal.h"
#include "effects/voxel_internal.h"
#include "pipeline/quantizer.h"
#include "pipeline/titles.h"
#include "shell/options.h"
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Rejected {};

[[noreturn]] void reject(const char *) {
    throw Rejected{};
}

LayerBuffer fuzz_layer_a, fuzz_layer_b;

// Opens an archive of the given chunks in memory and runs load; a rejection is caught.
template <typename Load> int with_archive(const std::vector<ChunkData> &chunks, Load load) {
    static bool tables_built = false;
    if (!tables_built) {
        build_shared_tables();
        tables_built = true;
    }
    const Bytes archive = archive_build(chunks);
    set_fatal_handler(reject);
    if (archive_open_buffer(archive.data(), archive.size())) {
        try {
            load();
        } catch (const Rejected &) {
        }
    }
    archive_close();
    set_fatal_handler(nullptr);
    return 0;
}

Bytes bytes_of(const uint8_t *data, size_t size) {
    return Bytes(data, data + size);
}

int fuzz_archive(const uint8_t *data, size_t size) {
    set_fatal_handler(reject);
    if (archive_open_buffer(data, size)) {
        for (int i = 0; i < archive_chunk_count(); ++i) {
            const char *name = archive_entry(i)->name;
            try {
                uint8_t piece[64];
                chunk_read(name, chunk_length(name) / 2, piece, sizeof piece);
                chunk_stored_length(name);
                chunk_load(name, nullptr);
                chunk_free(name);
            } catch (const Rejected &) {
            }
        }
    }
    archive_close();
    set_fatal_handler(nullptr);
    return 0;
}

int fuzz_options(const uint8_t *data, size_t size) {
    // NUL-separated arguments after a program name.
    std::vector<std::string> words{"skaldo"};
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word.push_back(static_cast<char>(data[i]));
        }
    }
    words.push_back(word);
    std::vector<const char *> argv;
    for (const std::string &w : words) argv.push_back(w.c_str());
    parse_options(static_cast<int>(argv.size()), argv.data());
    for (const char *w : argv) parse_option_number(w);
    return 0;
}

int fuzz_blaster(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    BlasterSettings s;
    parse_blaster(text.c_str(), &s);
    return 0;
}

int fuzz_pal(const uint8_t *data, size_t size) {
    return with_archive({{"pal", bytes_of(data, size)}}, [] {
        load_scene_palettes();
        // The quantizer reads the inverse tables.
        build_dither_tables();
        quantize_frame(inverse_tables + 18 * INVERSE_TABLE_BYTES);
    });
}

int fuzz_texts(const uint8_t *data, size_t size) {
    return with_archive({{"texts", bytes_of(data, size)}}, [] {
        load_text_sprites();
        for (double t : {0.0, 7.0, 13.0, 110.0, 122.0}) {
            draw_text_sprites(0, t, fuzz_layer_a);
            draw_text_sprites(1, t, fuzz_layer_b);
        }
    });
}

const Bytes NO_RECORDS(4, 0);

int fuzz_images(const uint8_t *data, size_t size) {
    return with_archive({{"images", bytes_of(data, size)}, {"typers", NO_RECORDS}}, [] {
        load_title_assets();
        for (double t : {0.0, 1.0, 3.0, 5.5, 6.0}) {
            draw_title_images(0, t, fuzz_layer_a);
            draw_title_images(1, t, fuzz_layer_b);
        }
    });
}

int fuzz_typers(const uint8_t *data, size_t size) {
    return with_archive({{"images", NO_RECORDS}, {"typers", bytes_of(data, size)}}, [] {
        load_title_assets();
        for (double t : {47.0, 50.0, 56.0, 66.0, 84.0, 95.5}) draw_typers(t, fuzz_layer_a, fuzz_layer_b);
    });
}

int fuzz_voxel(const uint8_t *data, size_t size) {
    return with_archive({{"voxel", bytes_of(data, size)}}, [] {
        voxel_precalc();
        voxel_render(0.5, fuzz_layer_a);
    });
}

int fuzz_kw_bg(const uint8_t *data, size_t size) {
    return with_archive({{"kw_bg", bytes_of(data, size)}}, [] {
        objects_precalc();
        objects_render(1.0, fuzz_layer_a);
    });
}

// The texture maps: one chunk from the input, the others its precalculation reads as flat maps of
// the right size; then a frame that reads the tables built from them.
struct MapGroup {
    const char *names[3];
    int64_t size;
    void (*precalc)();
    void (*render)(double, PackedPixel *);
};
const MapGroup MAP_GROUPS[] = {
    {{"neb_a", "neb_b", nullptr}, NEBULA_CHUNK_BYTES, nebula_precalc, nebula_render},
    {{"fire", nullptr, nullptr}, FIRE_CHUNK_BYTES, fireclouds_precalc, fireclouds_render},
    {{"pv_b", "pv_t1", "pv_t2"}, POLAR_MAP_BYTES, polarvoxel_precalc, polarvoxel_render},
    {{"brown_a", "brown_b", nullptr}, TUNNEL_CHUNK_BYTES, tunnel_precalc, tunnel_render},
    {{"leaf_n", "leaf_v", nullptr}, LEAF_CHUNK_BYTES, leaf_tunnel_precalc, leaf_tunnel_render},
};

template <int GROUP, int CHUNK> int fuzz_map(const uint8_t *data, size_t size) {
    const MapGroup &g = MAP_GROUPS[GROUP];
    std::vector<ChunkData> chunks;
    for (int k = 0; k < 3 && g.names[k]; ++k)
        chunks.push_back(
            {g.names[k], k == CHUNK ? bytes_of(data, size) : Bytes(static_cast<size_t>(g.size), 128)});
    return with_archive(chunks, [] {
        MAP_GROUPS[GROUP].precalc();
        MAP_GROUPS[GROUP].render(2.5, fuzz_layer_a);
    });
}

} // namespace

const FuzzTarget FUZZ_TARGETS[] = {
    {"archive", fuzz_archive, nullptr},     {"options", fuzz_options, nullptr},
    {"blaster", fuzz_blaster, nullptr},     {"pal", fuzz_pal, "pal"},
    {"texts", fuzz_texts, "texts"},         {"images", fuzz_images, "images"},
    {"typers", fuzz_typers, "typers"},      {"voxel", fuzz_voxel, "voxel"},
    {"kw_bg", fuzz_kw_bg, "kw_bg"},         {"neb_a", fuzz_map<0, 0>, "neb_a"},
    {"neb_b", fuzz_map<0, 1>, "neb_b"},     {"fire", fuzz_map<1, 0>, "fire"},
    {"pv_b", fuzz_map<2, 0>, "pv_b"},       {"pv_t1", fuzz_map<2, 1>, "pv_t1"},
    {"pv_t2", fuzz_map<2, 2>, "pv_t2"},     {"brown_a", fuzz_map<3, 0>, "brown_a"},
    {"brown_b", fuzz_map<3, 1>, "brown_b"}, {"leaf_n", fuzz_map<4, 0>, "leaf_n"},
    {"leaf_v", fuzz_map<4, 1>, "leaf_v"},
};
const int FUZZ_TARGET_COUNT = sizeof FUZZ_TARGETS / sizeof FUZZ_TARGETS[0];

const FuzzTarget *fuzz_target(const char *name) {
    for (const FuzzTarget &t : FUZZ_TARGETS)
        if (std::strcmp(t.name, name) == 0) return &t;
    return nullptr;
}
