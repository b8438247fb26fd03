// The build-time baker: writes the archive, or appends an archive to the program.
#include "tools/bake/bake.h"
#include "archive/archive.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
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

int bake_archive(const char *out_path) {
    // The shipped order of the chunks.
    std::vector<ChunkData> chunks;
    chunks.push_back({"pal", bake_pal()});
    chunks.push_back({"pv_b", bake_pv_b()});
    chunks.push_back({"pv_t1", bake_pv_t1()});
    chunks.push_back({"pv_t2", bake_pv_t2()});
    chunks.push_back({"texts", bake_texts()});
    chunks.push_back({"typers", bake_typers()});
    chunks.push_back({"images", bake_images()});
    chunks.push_back({"kw_bg", bake_kw_bg()});
    chunks.push_back({"voxel", bake_voxel()});
    chunks.push_back({"music", bake_music()});
    if (!write_file(out_path, archive_build(chunks))) bake_fail("cannot write", out_path);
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

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "archive") == 0) return bake_archive(argv[2]);
    if (argc == 5 && std::strcmp(argv[1], "join") == 0) return join(argv[2], argv[3], argv[4]);
    if (argc == 5 && std::strcmp(argv[1], "chunk") == 0) return extract(argv[2], argv[3], argv[4]);
    std::fprintf(stderr, "usage: skaldo_bake archive OUT | skaldo_bake join PROGRAM ARCHIVE OUT | "
                         "skaldo_bake chunk ARCHIVE NAME OUT\n");
    return 2;
}
