// The build-time baker: writes the archive, appends it to the program, or makes the program's icons.
#include "tools/bake/bake.h"
#include "archive/archive.h"
#include "archive/fatal.h"
#include "devices/sound.h"
#include "effects/fireclouds_internal.h"
#include "effects/leaf_tunnel_internal.h"
#include "effects/nebula_internal.h"
#include "effects/objects_internal.h"
#include "effects/polar_voxel_internal.h"
#include "effects/tunnel_internal.h"
#include "effects/voxel_internal.h"
#include "pipeline/emblem.h"
#include "pipeline/quantizer.h"
#include "pipeline/titles.h"
#include "tools/bake/icon.h"
#include "tools/bake/png.h"
#include "tools/bake/palettes/palettes.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

void bake_fail(const char *what, const char *detail) {
    std::fprintf(stderr, "skaldo_bake: %s %s\n", what, detail);
    std::exit(1);
}

namespace {

bool write_file(const char *path, const Bytes &bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

bool read_file(const char *path, Bytes &out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

// The chunks that each maker's file registers (BAKE_CHUNK), filled before main.
std::vector<std::pair<std::string, ChunkMaker>> &chunk_makers() {
    static std::vector<std::pair<std::string, ChunkMaker>> makers;
    return makers;
}

// The chunks of the shipped archive in their fixed order; a chunk registered beside them follows
// them in the order of its name. The scene palettes are made last, from frames of the show that
// the other chunks make: until then PAL_CHUNK holds zeros, which nothing reads.
const char *const ARCHIVE_ORDER[] = {
    LEAF_BRIGHTNESS_CHUNK,
    LEAF_VEIN_CHUNK,
    TUNNEL_BRIGHTNESS_CHUNK,
    TUNNEL_MODULATION_CHUNK,
    FIRE_CHUNK,
    POLAR_HEIGHT_CHUNK,
    POLAR_BRIGHTNESS_CHUNK,
    POLAR_HUE_CHUNK,
    TEXTS_CHUNK,
    TYPERS_CHUNK,
    IMAGES_CHUNK,
    OBJECTS_BG_CHUNK,
    NEBULA_CLOUD_A_CHUNK,
    NEBULA_CLOUD_B_CHUNK,
    VOXEL_CHUNK,
    MUSIC_CHUNK,
};

// Every chunk with its bytes, the palettes' zeros first, then ARCHIVE_ORDER, then the rest by name.
std::vector<ChunkData> made_chunks() {
    std::vector<std::pair<std::string, ChunkMaker>> makers = chunk_makers();
    std::sort(makers.begin(), makers.end());
    for (size_t i = 1; i < makers.size(); ++i)
        if (makers[i].first == makers[i - 1].first) bake_fail("two makers of chunk", makers[i].first.c_str());
    std::vector<ChunkData> chunks = {{PAL_CHUNK, Bytes(PAL_CHUNK_BYTES, 0)}};
    for (const char *name : ARCHIVE_ORDER) {
        const auto maker =
            std::find_if(makers.begin(), makers.end(), [name](const auto &m) { return m.first == name; });
        if (maker == makers.end()) bake_fail("no maker registered (BAKE_CHUNK) for chunk", name);
        chunks.push_back({name, maker->second()});
        makers.erase(maker);
    }
    for (const auto &[name, make] : makers) chunks.push_back({name, make()});
    return chunks;
}

int bake_archive(const char *out_path, const char *report_path) {
    // The show that the palettes are made from reads every chunk through the program's loaders:
    // one that no maker wrote is named, with where its maker registers.
    set_fatal_handler([](const char *line) {
        if (std::strncmp(line, "missing data: ", 14) == 0)
            std::fprintf(stderr,
                         "skaldo_bake: no maker wrote chunk %s: register its maker with BAKE_CHUNK "
                         "beside it (tools/bake/NAME.cpp)\n",
                         line + 14);
    });
    std::vector<ChunkData> chunks = made_chunks();

    // The show reads its chunks through the program's own archive code, so they go to a file first.
    const std::string frames_path = std::string(out_path) + ".frames";
    if (!write_file(frames_path.c_str(), archive_build(chunks)))
        bake_fail("cannot write", frames_path.c_str());
    if (!archive_open(frames_path.c_str())) bake_fail("cannot open", frames_path.c_str());
    SceneReport reports[SCENE_COUNT];
    chunks[0].data = bake_scene_palettes(reports);
    archive_close();
    std::remove(frames_path.c_str());

    if (!write_file(out_path, archive_build(chunks))) bake_fail("cannot write", out_path);
    if (report_path) {
        const std::string table = scene_report_table(reports);
        if (!write_file(report_path, Bytes(table.begin(), table.end())))
            bake_fail("cannot write", report_path);
    }
    return 0;
}

int join(const char *exe_path, const char *archive_path, const char *out_path) {
    Bytes exe, archive;
    if (!read_file(exe_path, exe)) bake_fail("cannot read", exe_path);
    if (!read_file(archive_path, archive)) bake_fail("cannot read", archive_path);
    exe.insert(exe.end(), archive.begin(), archive.end());
    if (!write_file(out_path, exe)) bake_fail("cannot write", out_path);
    chmod(out_path, 0755);
    return 0;
}

// Writes the bytes of one chunk of an archive file (the fuzz targets' seeds are the baked chunks).
int extract(const char *archive_path, const char *name, const char *out_path) {
    if (!archive_open(archive_path)) bake_fail("no archive in", archive_path);
    int32_t length = 0;
    const uint8_t *data = chunk_load(name, &length);
    if (!write_file(out_path, Bytes(data, data + length))) bake_fail("cannot write", out_path);
    archive_close();
    return 0;
}

// The emblem that an archive's title images end with: the picture the window shows as its icon.
std::vector<uint32_t> archive_emblem(const char *archive_path, int32_t *width, int32_t *height) {
    if (!archive_open(archive_path)) bake_fail("no archive in", archive_path);
    load_title_assets();
    std::vector<uint32_t> emblem = title_emblem_argb(width, height);
    if (emblem.empty()) bake_fail("no title image in", archive_path);
    archive_close();
    return emblem;
}

// Writes the emblem as an icon: KIND "icon" a Windows icon file of several sizes (for a platform
// that takes the icon from the program's file), "png-icon" one square PNG of SIZE pixels (the
// desktop's and the web page's icons), "svg-icon" a scalable SVG.
int make_icon(const char *kind, const char *archive_path, const char *size_text, const char *out_path) {
    int32_t width = 0, height = 0;
    const std::vector<uint32_t> emblem = archive_emblem(archive_path, &width, &height);
    Bytes out;
    if (std::strcmp(kind, "icon") == 0) {
        out = icon_file(emblem.data(), width, height);
    } else if (std::strcmp(kind, "svg-icon") == 0) {
        const std::string svg = icon_svg(emblem.data(), width, height);
        out.assign(svg.begin(), svg.end());
    } else {
        char *end = nullptr;
        const long size = std::strtol(size_text, &end, 10);
        if (end == size_text || *end != '\0' || size < 1 || size > 1024)
            bake_fail("bad icon size", size_text);
        out = png_file(icon_square(emblem.data(), width, height, static_cast<int32_t>(size)),
                       static_cast<int32_t>(size), static_cast<int32_t>(size));
    }
    if (out.empty() || !write_file(out_path, out)) bake_fail("cannot write", out_path);
    return 0;
}

} // namespace

bool bake_register(const char *name, ChunkMaker make) {
    chunk_makers().emplace_back(name, make);
    return true;
}

int main(int argc, char **argv) {
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "archive") == 0)
        return bake_archive(argv[2], argc == 4 ? argv[3] : nullptr);
    if (argc == 5 && std::strcmp(argv[1], "join") == 0) return join(argv[2], argv[3], argv[4]);
    if (argc == 5 && std::strcmp(argv[1], "chunk") == 0) return extract(argv[2], argv[3], argv[4]);
    if (argc == 4 && (std::strcmp(argv[1], "icon") == 0 || std::strcmp(argv[1], "svg-icon") == 0))
        return make_icon(argv[1], argv[2], nullptr, argv[3]);
    if (argc == 5 && std::strcmp(argv[1], "png-icon") == 0)
        return make_icon(argv[1], argv[2], argv[3], argv[4]);
    std::fprintf(stderr,
                 "usage: skaldo_bake archive OUT [PALETTE_REPORT] | skaldo_bake join PROGRAM ARCHIVE OUT | "
                 "skaldo_bake chunk ARCHIVE NAME OUT | skaldo_bake icon ARCHIVE OUT.ico | "
                 "skaldo_bake png-icon ARCHIVE SIZE OUT.png | skaldo_bake svg-icon ARCHIVE OUT.svg\n");
    return 2;
}
