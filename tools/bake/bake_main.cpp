// The build-time baker: writes the archive, appends it to the program, or makes the program's icon.
#include "tools/bake/bake.h"
#include "archive/archive.h"
#include "pipeline/emblem.h"
#include "pipeline/quantizer.h"
#include "pipeline/titles.h"
#include "tools/bake/icon.h"
#include "tools/bake/palettes/palettes.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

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

// Every chunk of the archive and its maker, in the shipped order. The scene palettes are made
// last, from frames of the show that the other chunks make: until then "pal" holds zeros, which
// nothing reads.
// clang-format off
const struct {
    const char *name;
    Bytes (*make)();
} ARCHIVE_CHUNKS[] = {
    {"pal", [] { return Bytes(PAL_CHUNK_BYTES, 0); }},
    {"leaf_n", bake_leaf_n},
    {"leaf_v", bake_leaf_v},
    {"brown_a", bake_brown_a},
    {"brown_b", bake_brown_b},
    {"fire", bake_fire},
    {"pv_b", bake_pv_b},
    {"pv_t1", bake_pv_t1},
    {"pv_t2", bake_pv_t2},
    {"texts", bake_texts},
    {"typers", bake_typers},
    {"images", bake_images},
    {"kw_bg", bake_kw_bg},
    {"neb_a", bake_neb_a},
    {"neb_b", bake_neb_b},
    {"voxel", bake_voxel},
    {"music", bake_music},
};
// clang-format on

int bake_archive(const char *out_path, const char *report_path) {
    std::vector<ChunkData> chunks;
    for (const auto &c : ARCHIVE_CHUNKS) chunks.push_back({c.name, c.make()});

    // The show reads its chunks through the program's own archive code, so they go to a file first.
    const std::string frames_path = std::string(out_path) + ".frames";
    if (!write_file(frames_path.c_str(), archive_build(chunks)))
        bake_fail("cannot write", frames_path.c_str());
    if (!archive_open(frames_path.c_str())) bake_fail("cannot open", frames_path.c_str());
    SceneReport reports[SCENE_PALETTE_COUNT];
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

} // namespace

// Writes the bytes of one chunk of an archive file (the fuzz targets' seeds are the baked chunks).
static int extract(const char *archive_path, const char *name, const char *out_path) {
    if (!archive_open(archive_path)) bake_fail("no archive in", archive_path);
    int32_t length = 0;
    const uint8_t *data = chunk_load(name, &length);
    if (!write_file(out_path, Bytes(data, data + length))) bake_fail("cannot write", out_path);
    archive_close();
    return 0;
}

// Writes the icon file of the emblem that an archive's title images end with: the picture the
// window shows as its icon, for a platform that takes the icon from the program's file.
static int make_icon(const char *archive_path, const char *out_path) {
    if (!archive_open(archive_path)) bake_fail("no archive in", archive_path);
    load_title_assets();
    int32_t width = 0, height = 0;
    const std::vector<uint32_t> emblem = title_emblem_argb(&width, &height);
    if (emblem.empty()) bake_fail("no title image in", archive_path);
    if (!write_file(out_path, icon_file(emblem.data(), width, height))) bake_fail("cannot write", out_path);
    archive_close();
    return 0;
}

int main(int argc, char **argv) {
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "archive") == 0)
        return bake_archive(argv[2], argc == 4 ? argv[3] : nullptr);
    if (argc == 5 && std::strcmp(argv[1], "join") == 0) return join(argv[2], argv[3], argv[4]);
    if (argc == 5 && std::strcmp(argv[1], "chunk") == 0) return extract(argv[2], argv[3], argv[4]);
    if (argc == 4 && std::strcmp(argv[1], "icon") == 0) return make_icon(argv[2], argv[3]);
    std::fprintf(stderr,
                 "usage: skaldo_bake archive OUT [PALETTE_REPORT] | skaldo_bake join PROGRAM ARCHIVE OUT | "
                 "skaldo_bake chunk ARCHIVE NAME OUT | skaldo_bake icon ARCHIVE OUT.ico\n");
    return 2;
}
