// The appended archive on small archives made here: trailer, directory, loads and reads.
#include "archive/archive.h"
#include "tests/support/fixtures.h"
#include <gtest/gtest.h>
#include <cstring>
#include <sys/stat.h>
#include <thread>

namespace {

// Each byte is first plus its index, wrapping past 255, so filled(5, 7) is 7, 8, 9, 10, 11; chunks
// built from different first values differ byte for byte, so a read that lands in the wrong chunk
// shows.
Bytes filled(size_t n, uint8_t first) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
    return b;
}

// Writes an archive behind a few bytes of "program" and opens it.
class ArchiveTest : public ::testing::Test {
  protected:
    // Every test writes into a directory of its own, and TearDown closes the archive so the next
    // test starts with none open.
    std::string dir = make_temp_dir();
    void TearDown() override { archive_close(); }

    // Nine bytes beginning "MZ" go in front of the archive, so the archive never starts at offset
    // 0 of the file; the path is returned for archive_open.
    std::string write(const Bytes &archive, const std::string &name = "prog") {
        static const uint8_t program[] = {'M', 'Z', 0, 1, 2, 3, 4, 5, 6};
        Bytes file;
        file.reserve(sizeof program + archive.size());
        file.insert(file.end(), program, program + sizeof program);
        file.insert(file.end(), archive.begin(), archive.end());
        std::string path = dir + "/" + name;
        EXPECT_TRUE(write_bytes(path, file));
        return path;
    }
    bool open(const std::vector<ChunkData> &chunks) {
        return archive_open(write(archive_build(chunks)).c_str());
    }
};

TEST_F(ArchiveTest, RejectsWhatIsNoArchive) {
    Bytes good = archive_build({{"pal", {1, 2, 3}}});
    Bytes wrong_magic = good;
    // The last eight bytes of the file are the magic (see the trailer rebuilt further down);
    // spoiling its first byte must be enough to refuse the file.
    wrong_magic[wrong_magic.size() - 8] = 'X';
    Bytes too_big = good; // payload size beyond the file
    // The payload size is the four little-endian bytes before the magic: setting its lowest byte
    // to 0xFF and its highest to 0x7F makes it at least 0x7F0000FF, far beyond these few bytes.
    too_big[too_big.size() - 12] = 0xFF;
    too_big[too_big.size() - 9] = 0x7F;
    // A well-formed trailer over an archive without a single chunk is refused too.
    Bytes empty_payload = archive_build({});
    struct Case {
        const char *what;
        Bytes file;
    } cases[] = {
        {"empty file", {}},           {"shorter than a trailer", Bytes{'Q', '9', 'D', 'A', 'T', 'A'}},
        {"wrong magic", wrong_magic}, {"payload larger than the file", too_big},
        {"no chunk", empty_payload},
    };
    // Every case is written over the same path, so each open sees only that case's bytes.
    for (const Case &c : cases) {
        std::string path = dir + "/case";
        ASSERT_TRUE(write_bytes(path, c.file));
        EXPECT_FALSE(archive_open(path.c_str())) << c.what;
    }
    EXPECT_FALSE(archive_open((dir + "/no-such-file").c_str()));
    EXPECT_FALSE(archive_open(dir.c_str())) << "a directory";
    // Opening a FIFO for reading would wait for a writer that never comes.
    const std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(archive_open(fifo.c_str())) << "a FIFO";
    EXPECT_FALSE(archive_open("/dev/zero")) << "a device";
}

TEST_F(ArchiveTest, ReadsTheDirectoryInOrderAndStopsAt32) {
    std::vector<ChunkData> chunks;
    // Chunk i holds i bytes counting from 7; the 33rd chunk, c32, is past the 32 the directory
    // keeps, while c31 and c5 still read back whole.
    for (int i = 0; i < 33; ++i)
        chunks.push_back({"c" + std::to_string(i), filled(static_cast<size_t>(i), 7)});
    ASSERT_TRUE(open(chunks));
    ASSERT_EQ(archive_chunk_count(), 32);
    EXPECT_STREQ(archive_entry(0)->name, "c0");
    EXPECT_STREQ(archive_entry(31)->name, "c31");
    EXPECT_EQ(chunk_length("c31"), 31);
    int32_t n = 0;
    const uint8_t *data = chunk_load("c5", &n);
    ASSERT_EQ(n, 5);
    EXPECT_EQ(Bytes(data, data + 5), filled(5, 7));
}

TEST_F(ArchiveTest, MatchesNamesOnTheirFirst16Characters) {
    // The first and third entries share a name, and lookups return 0, the first of them; so the
    // third can never be found by name.
    ASSERT_TRUE(open({{"abcdefghijklmnop", {9}}, {"abc", {1, 2}}, {"abcdefghijklmnop", {8}}}));
    EXPECT_STREQ(archive_entry(0)->name, "abcdefghijklmnop");
    EXPECT_EQ(chunk_index("abcdefghijklmnopXYZ"), 0);
    EXPECT_EQ(chunk_index("abc"), 1);
    // A name not in the directory ends the program with code 1; the anchors check that "missing
    // data: ab" is the whole of what it prints.
    EXPECT_EXIT(chunk_index("ab"), ::testing::ExitedWithCode(1), "^missing data: ab\n$");
    EXPECT_EXIT(chunk_length("ABC"), ::testing::ExitedWithCode(1), "missing data: ABC");
    EXPECT_EXIT(chunk_free("zz"), ::testing::ExitedWithCode(1), "missing data: zz");
}

TEST_F(ArchiveTest, LoadsOnceFreesAndLoadsAgain) {
    ASSERT_TRUE(open({{"empty", {}}, {"data", filled(100, 1)}}));
    int32_t n = -1;
    // An empty chunk still loads to a pointer that is not null, with length 0.
    const uint8_t *e = chunk_load("empty", &n);
    EXPECT_NE(e, nullptr);
    EXPECT_EQ(n, 0);
    const uint8_t *a = chunk_load("data", nullptr);
    EXPECT_EQ(chunk_load("data", nullptr), a) << "a second load returns the same memory";
    chunk_free("data");
    // After a free the entry holds no memory, and the next load reads the file again.
    EXPECT_EQ(archive_entry(1)->loaded, nullptr);
    const uint8_t *b = chunk_load("data", nullptr);
    EXPECT_EQ(Bytes(b, b + 100), filled(100, 1));
    chunk_free("data");
    chunk_free("data"); // freeing what is not loaded does nothing
}

TEST_F(ArchiveTest, PartialReadsAreClippedToTheChunk) {
    ASSERT_TRUE(open({{"a", filled(10, 0)}, {"b", filled(4, 100)}}));
    uint8_t buf[16];
    struct Case {
        int32_t offset, count, expected;
    } cases[] = {{0, 10, 10}, {4, 16, 6}, {9, 1, 1}, {10, 1, 0},
                 {11, 3, 0},  {-1, 4, 0}, {2, 0, 0}, {2, -5, 0}};
    for (const Case &c : cases) {
        std::memset(buf, 0xEE, sizeof buf);
        EXPECT_EQ(chunk_read("a", c.offset, buf, c.count), c.expected) << c.offset << "+" << c.count;
        for (int32_t i = 0; i < c.expected; ++i) EXPECT_EQ(buf[i], c.offset + i);
        EXPECT_EQ(buf[c.expected], 0xEE) << "nothing written past the clip";
    }
}

TEST_F(ArchiveTest, ChunkRunningPastTheFileIsListedButFailsToLoad) {
    Bytes archive = archive_build({{"ok", {1, 2, 3}}, {"cut", filled(40, 0)}});
    // Claim a longer second chunk: its data now runs past the end of the file.
    size_t head = 20 + 3 + 16;
    archive[head] = 200;
    ASSERT_TRUE(archive_open(write(archive).c_str()));
    ASSERT_EQ(archive_chunk_count(), 2);
    EXPECT_EQ(chunk_length("cut"), 200);
    // The directory reports the claimed 200 bytes, while the stored length counts only the bytes
    // the file really holds.
    EXPECT_LT(chunk_stored_length("cut"), 200);
    EXPECT_EXIT(chunk_load("cut", nullptr), ::testing::ExitedWithCode(1), "^read error: cut\n$");
    uint8_t buf[256];
    EXPECT_EQ(chunk_read("cut", 0, buf, 200), chunk_stored_length("cut")) << "a short read reports what came";
    // The failed chunk does not spoil the one before it.
    EXPECT_EQ(chunk_load("ok", nullptr)[2], 3);
}

TEST_F(ArchiveTest, HugeClaimedLengthsAllocateNothing) {
    Bytes archive = archive_build({{"big", filled(8, 0)}});
    // Length 0xFFFFFFF0 with a payload size that still fits the file: the walk ends after it.
    archive[16] = 0xF0;
    archive[17] = archive[18] = archive[19] = 0xFF;
    ASSERT_TRUE(archive_open(write(archive).c_str()));
    EXPECT_EQ(archive_chunk_count(), 1);
    EXPECT_EXIT(chunk_load("big", nullptr), ::testing::ExitedWithCode(1), "^read error: big\n$");
}

TEST_F(ArchiveTest, TruncatedChunkHeadEndsTheWalk) {
    Bytes archive = archive_build({{"one", {1}}});
    // Declare 10 more payload bytes than the chunks use: a partial head is not an entry.
    Bytes padded(archive.begin(), archive.end() - 12);
    padded.insert(padded.end(), 10, 0);
    uint32_t payload = static_cast<uint32_t>(padded.size());
    for (int i = 0; i < 4; ++i) padded.push_back(static_cast<uint8_t>(payload >> (8 * i)));
    padded.insert(padded.end(), {'Q', '9', 'D', 'A', 'T', 'A', 0, 0});
    ASSERT_TRUE(archive_open(write(padded).c_str()));
    EXPECT_EQ(archive_chunk_count(), 1);
}

// Loads on the precalculation's threads meet partial reads of the soundtrack on the main one:
// each sees its own bytes, however their seeks and reads interleave.
TEST_F(ArchiveTest, LoadsFreesAndReadsOnSeveralThreadsEachGetTheirBytes) {
    std::vector<ChunkData> chunks;
    for (int i = 0; i < 6; ++i)
        chunks.push_back({"c" + std::to_string(i),
                          filled(static_cast<size_t>(3000 + 500 * i), static_cast<uint8_t>(40 * i))});
    ASSERT_TRUE(open(chunks));
    bool good[3] = {true, true, true};
    // A loader goes back and forth between chunks first and first + 1, freeing each after checking
    // it, so both threads keep loading and freeing while the reads below go on.
    auto loader = [&chunks](int first, bool *ok) {
        for (int round = 0; round < 2000; ++round) {
            const ChunkData &c = chunks[static_cast<size_t>(first + round % 2)];
            const uint8_t *data = chunk_load(c.name.c_str(), nullptr);
            if (Bytes(data, data + c.data.size()) != c.data) *ok = false;
            chunk_free(c.name.c_str());
        }
    };
    std::thread a(loader, 0, &good[0]), b(loader, 2, &good[1]);
    uint8_t buf[700];
    for (int round = 0; round < 4000; ++round) {
        // The offsets stay below 3000, and 3000 + 700 fits inside c4's 5000 bytes, so every read
        // must return all 700 bytes.
        const int32_t offset = (round * 37) % 3000;
        if (chunk_read("c4", offset, buf, sizeof buf) != static_cast<int32_t>(sizeof buf) ||
            Bytes(buf, buf + sizeof buf) !=
                Bytes(chunks[4].data.begin() + offset, chunks[4].data.begin() + offset + sizeof buf))
            good[2] = false;
    }
    // Each thread writes only its own flag; the joins come before the flags are read.
    a.join();
    b.join();
    EXPECT_TRUE(good[0] && good[1]) << "a load got another chunk's bytes";
    EXPECT_TRUE(good[2]) << "a partial read got another chunk's bytes";
}

TEST_F(ArchiveTest, AFailedOpenKeepsTheArchiveOpenBefore) {
    ASSERT_TRUE(open({{"keep", {5}}}));
    // Opening a missing file fails and leaves the archive opened before still loading.
    EXPECT_FALSE(archive_open((dir + "/missing").c_str()));
    EXPECT_EQ(chunk_load("keep", nullptr)[0], 5);
}

} // namespace
