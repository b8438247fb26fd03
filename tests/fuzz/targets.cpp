// The fuzz targets: each builds the smallest archive that reaches its loader, in memory, loads it
// through the program's own code and draws just enough to read what was loaded.
#include "tests/fuzz/targets.h"
#include "archive/archive.h"
#include "archive/archive_writer.h"
#include "archive/fatal.h"
#include "devices/sound.h"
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
    return with_archive({{PAL_CHUNK, bytes_of(data, size)}}, [] {
        load_scene_palettes();
        // The quantizer reads the inverse tables.
        build_dither_tables();
        quantize_frame(inverse_tables + (SCENE_COUNT - 1) * INVERSE_TABLE_BYTES);
    });
}

int fuzz_texts(const uint8_t *data, size_t size) {
    return with_archive({{TEXTS_CHUNK, bytes_of(data, size)}}, [] {
        load_text_sprites();
        for (double t : {0.0, 7.0, 13.0, 110.0, 122.0}) {
            draw_text_sprites(0, t, fuzz_layer_a);
            draw_text_sprites(1, t, fuzz_layer_b);
        }
    });
}

const Bytes NO_RECORDS(4, 0);

int fuzz_images(const uint8_t *data, size_t size) {
    return with_archive({{IMAGES_CHUNK, bytes_of(data, size)}, {TYPERS_CHUNK, NO_RECORDS}}, [] {
        load_title_assets();
        for (double t : {0.0, 1.0, 3.0, 5.5, 6.0}) {
            draw_title_images(0, t, fuzz_layer_a);
            draw_title_images(1, t, fuzz_layer_b);
        }
    });
}

int fuzz_typers(const uint8_t *data, size_t size) {
    return with_archive({{IMAGES_CHUNK, NO_RECORDS}, {TYPERS_CHUNK, bytes_of(data, size)}}, [] {
        load_title_assets();
        for (double t : {47.0, 50.0, 56.0, 66.0, 84.0, 95.5}) draw_typers(t, fuzz_layer_a, fuzz_layer_b);
    });
}

int fuzz_voxel(const uint8_t *data, size_t size) {
    return with_archive({{VOXEL_CHUNK, bytes_of(data, size)}}, [] {
        voxel_precalc();
        voxel_render(0.5, fuzz_layer_a);
    });
}

// A map chunk from the input, the effect's other map chunks flat maps of the right size; then a
// frame that reads the tables built from them.
int fuzz_map(const FuzzTarget &target, const uint8_t *data, size_t size) {
    const EffectMaps &m = target.map->maps;
    std::vector<ChunkData> chunks;
    for (int k = 0; k < 3 && m.chunks[k]; ++k)
        chunks.push_back({m.chunks[k], std::strcmp(m.chunks[k], target.name) == 0
                                           ? bytes_of(data, size)
                                           : Bytes(static_cast<size_t>(m.bytes), 128)});
    const Effect *effect = target.map;
    return with_archive(chunks, [effect] {
        effect->precalc();
        effect->render(2.5, fuzz_layer_a, RenderSettings{});
    });
}

// The title records' parsing shows its faults on small sprites, and long inputs spend the run
// copying pixels: those targets work on inputs of at most 4 KB.
constexpr int32_t TITLE_FUZZ_MAX_LEN = 4096;

} // namespace

const std::vector<FuzzTarget> &fuzz_targets() {
    static const std::vector<FuzzTarget> targets = [] {
        std::vector<FuzzTarget> t = {
            {"archive", fuzz_archive, nullptr, false, 0},
            {"options", fuzz_options, nullptr, false, 0},
            {"blaster", fuzz_blaster, nullptr, false, 0},
            {PAL_CHUNK, fuzz_pal, nullptr, true, 0},
            {TEXTS_CHUNK, fuzz_texts, nullptr, true, TITLE_FUZZ_MAX_LEN},
            {IMAGES_CHUNK, fuzz_images, nullptr, true, TITLE_FUZZ_MAX_LEN},
            {TYPERS_CHUNK, fuzz_typers, nullptr, true, TITLE_FUZZ_MAX_LEN},
            {VOXEL_CHUNK, fuzz_voxel, nullptr, true, 0},
        };
        // Each map chunk an effect's row names, fed to that effect.
        for (const Effect *effect : EFFECTS)
            for (const char *chunk : effect->maps.chunks)
                if (chunk) t.push_back({chunk, nullptr, effect, true, 0});
        return t;
    }();
    return targets;
}

const FuzzTarget *fuzz_target(const char *name) {
    for (const FuzzTarget &t : fuzz_targets())
        if (std::strcmp(t.name, name) == 0) return &t;
    return nullptr;
}

int fuzz_run(const FuzzTarget &target, const uint8_t *data, size_t size) {
    return target.run ? target.run(data, size) : fuzz_map(target, data, size);
}
