// The build-time baker: writes the archive, or appends an archive to the program.
#include "tools/bake/bake.h"
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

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
    chunks.push_back({"fire", bake_fire()});
    chunks.push_back({"texts", bake_texts()});
    chunks.push_back({"typers", bake_typers()});
    chunks.push_back({"images", bake_images()});
    chunks.push_back({"kw_bg", bake_kw_bg()});
    chunks.push_back({"neb_a", bake_neb_a()});
    chunks.push_back({"neb_b", bake_neb_b()});
    chunks.push_back({"voxel", bake_voxel()});
    chunks.push_back({"music", bake_music()});
    if (!write_file(out_path, archive_build(chunks))) {
        std::fprintf(stderr, "skaldo_bake: cannot write %s\n", out_path);
        return 1;
    }
    return 0;
}

int join(const char *exe_path, const char *archive_path, const char *out_path) {
    Bytes exe, archive;
    if (!read_file(exe_path, exe) || !read_file(archive_path, archive)) {
        std::fprintf(stderr, "skaldo_bake: cannot read %s or %s\n", exe_path, archive_path);
        return 1;
    }
    exe.insert(exe.end(), archive.begin(), archive.end());
    if (!write_file(out_path, exe)) {
        std::fprintf(stderr, "skaldo_bake: cannot write %s\n", out_path);
        return 1;
    }
    chmod(out_path, 0755);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "archive") == 0) return bake_archive(argv[2]);
    if (argc == 5 && std::strcmp(argv[1], "join") == 0) return join(argv[2], argv[3], argv[4]);
    std::fprintf(stderr, "usage: skaldo_bake archive OUT | skaldo_bake join PROGRAM ARCHIVE OUT\n");
    return 2;
}
