#include "midi/model/events/MidiByteBuffer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<BYTE> Written(DWORD value)
{
    CMidiByteBuffer buffer;
    EXPECT_TRUE(buffer.WriteVarLen(value));
    return buffer.GetBytes();
}

}  // namespace

TEST(MidiByteBufferTest, VarLenWritesAndReadsBack)
{
    struct Case {
        DWORD value;
        std::vector<BYTE> bytes;
    };
    const Case cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {0x3FFF, {0xFF, 0x7F}},
        {0x4000, {0x81, 0x80, 0x00}},
        {(1u << 28) - 1, {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Written(c.value), c.bytes) << c.value;
        CMidiByteBuffer in(c.bytes);
        LONG value = -1;
        ASSERT_TRUE(in.ReadVarLen(value)) << c.value;
        EXPECT_EQ(static_cast<DWORD>(value), c.value);
        EXPECT_EQ(in.GetPosition(), c.bytes.size());
    }
}

TEST(MidiByteBufferTest, VarLenReadIsBoundedAndSaturates)
{
    // Cut by the end of the data: nothing read, cursor unmoved.
    CMidiByteBuffer cut(std::vector<BYTE>{0x81, 0xFF});
    LONG value = 5;
    EXPECT_FALSE(cut.ReadVarLen(value));
    EXPECT_EQ(cut.GetPosition(), 0u);
    DWORD shortValue = 0;
    EXPECT_FALSE(cut.ReadVarLen(shortValue));
    EXPECT_EQ(cut.GetPosition(), 0u);
    // Longer than any time can be: held at 2^31 - 1.
    CMidiByteBuffer huge(std::vector<BYTE>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x42});
    ASSERT_TRUE(huge.ReadVarLen(value));
    EXPECT_EQ(value, INT_MAX);
    EXPECT_EQ(huge.GetPosition(), 7u);
}

TEST(MidiByteBufferTest, FixedWidthReadsAndWrites)
{
    CMidiByteBuffer out;
    ASSERT_TRUE(out.WriteBE16(0x1234));
    ASSERT_TRUE(out.WriteBE32(0x89ABCDEF));
    ASSERT_TRUE(out.WriteString("MTrk"));
    ASSERT_TRUE(out.WriteChunkHeader(MidiChunkTag("MThd"), 6));
    EXPECT_EQ(out.GetBytes(), (std::vector<BYTE>{0x12, 0x34, 0x89, 0xAB, 0xCD, 0xEF, 'M', 'T', 'r', 'k', 'M', 'T', 'h', 'd', 0, 0, 0, 6}));

    CMidiByteBuffer in(out.GetBytes());
    WORD w = 0;
    DWORD d = 0;
    ASSERT_TRUE(in.ReadBE16(w));
    ASSERT_TRUE(in.ReadBE32(d));
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(d, 0x89ABCDEFu);
    EXPECT_EQ(in.ReadString(0), CString());
    EXPECT_EQ(in.GetPosition(), 6u);
    EXPECT_EQ(in.ReadString(4), CString("MTrk"));
    // A wrong tag keeps the cursor; the right one reads the size.
    DWORD size = 0;
    EXPECT_FALSE(in.ReadChunkHeader(MidiChunkTag("MTrk"), size));
    EXPECT_EQ(in.GetPosition(), 10u);
    ASSERT_TRUE(in.ReadChunkHeader(MidiChunkTag("MThd"), size));
    EXPECT_EQ(size, 6u);
    // Nothing left: every read fails without moving.
    EXPECT_EQ(in.ReadString(1), CString());
    EXPECT_FALSE(in.ReadBE16(w));
    EXPECT_EQ(in.ReadLE32(), 0u);
    EXPECT_EQ(in.GetPosition(), 18u);

    CMidiByteBuffer le(std::vector<BYTE>{0x78, 0x56, 0x34, 0x12, 0x01});
    EXPECT_EQ(le.ReadLE32(), 0x12345678u);
    EXPECT_EQ(le.ReadLE32(), 0u);
    EXPECT_EQ(le.GetPosition(), 4u);
    // Seven bytes are too few for a chunk header.
    CMidiByteBuffer seven(std::vector<BYTE>{'M', 'T', 'h', 'd', 0, 0, 0});
    EXPECT_FALSE(seven.ReadChunkHeader(MidiChunkTag("MThd"), size));
}

TEST(MidiByteBufferTest, WritesOverwriteAtTheCursor)
{
    CMidiByteBuffer buffer(std::vector<BYTE>{1, 2, 3, 4});
    buffer.SetPosition(2);
    ASSERT_TRUE(buffer.WriteBE32(0xA0B0C0D0));
    EXPECT_EQ(buffer.GetBytes(), (std::vector<BYTE>{1, 2, 0xA0, 0xB0, 0xC0, 0xD0}));
    buffer.SetPosition(0);
    ASSERT_TRUE(buffer.PutByte(9));
    EXPECT_EQ(buffer.GetBytes(), (std::vector<BYTE>{9, 2, 0xA0, 0xB0, 0xC0, 0xD0}));
    // Reserve grows the length to room at the cursor only when too few bytes remain.
    ASSERT_TRUE(buffer.Reserve(3));
    EXPECT_EQ(buffer.GetLength(), 6);
    buffer.SetPosition(5);
    ASSERT_TRUE(buffer.Reserve(3));
    EXPECT_EQ(buffer.GetLength(), 8);
}

TEST(MidiByteBufferTest, SetLengthKeepsOrReallocatesByHalfTheCapacity)
{
    CMidiByteBuffer buffer;
    ASSERT_TRUE(buffer.SetLength(100));
    EXPECT_EQ(buffer.GetCapacity(), 100);
    // Growing at least doubles.
    ASSERT_TRUE(buffer.SetLength(101));
    EXPECT_EQ(buffer.GetCapacity(), 200);
    ASSERT_TRUE(buffer.SetLength(450));
    EXPECT_EQ(buffer.GetCapacity(), 450);
    const BYTE* data = buffer.GetData();
    buffer.SetPosition(400);
    // Down to half the capacity the array stays.
    ASSERT_TRUE(buffer.SetLength(225));
    EXPECT_EQ(buffer.GetData(), data);
    EXPECT_EQ(buffer.GetCapacity(), 450);
    EXPECT_EQ(buffer.GetPosition(), 225u);
    // Below half it is reallocated to exactly the length.
    ASSERT_TRUE(buffer.SetLength(224));
    EXPECT_EQ(buffer.GetCapacity(), 224);
    EXPECT_EQ(buffer.GetLength(), 224);
    ASSERT_TRUE(buffer.SetLength(0));
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_EQ(buffer.GetCapacity(), 0);
    EXPECT_EQ(buffer.GetPosition(), 0u);
    EXPECT_FALSE(buffer.SetLength(static_cast<LONGLONG>(INT_MAX) + 1));
}

TEST(MidiByteBufferTest, LoadFileReadsTheWholeFile)
{
    const std::filesystem::path dir = std::filesystem::path(KANTOREL_TEST_OUTPUT_DIR) / "midi_byte_buffer";
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "bytes.mid";
    {
        std::ofstream out(file, std::ios::binary);
        out << "MThd\x01\x02";
    }
    CMidiByteBuffer buffer(file.string().c_str());
    ASSERT_TRUE(buffer.LoadFile());
    EXPECT_EQ(buffer.GetLength(), 6);
    EXPECT_EQ(buffer.GetPosition(), 0u);
    EXPECT_EQ(buffer.GetFileName(), CString(file.string()));
    CMidiByteBuffer missing((dir / "missing.mid").string().c_str());
    EXPECT_FALSE(missing.LoadFile());
    CMidiByteBuffer folder(dir.string().c_str());
    EXPECT_FALSE(folder.LoadFile());
    // The error text is kept until set again.
    EXPECT_FALSE(buffer.SetError(312));
    EXPECT_FALSE(buffer.GetErrorText().IsEmpty());
}

// Small files are read into the vector, large ones into memory of their own: either way the bytes
// read back alike, the vector holds them, and writing into the loaded buffer keeps the rest.
TEST(MidiByteBufferTest, LoadedFilesOfEverySizeReadAndWriteAlike)
{
    const std::filesystem::path dir = std::filesystem::path(KANTOREL_TEST_OUTPUT_DIR) / "midi_byte_buffer";
    std::filesystem::create_directories(dir);
    const struct {
        const char* name;
        size_t size;
    } cases[] = {
        {"small", 300},
        {"one byte under the large size", (size_t{256} << 10) - 1},
        {"large", size_t{256} << 10},
        {"larger than a huge page", (size_t{2} << 20) + 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> bytes(c.size);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>((i * 7 + i / 251) & 0xFF);
        const std::filesystem::path file = dir / "sized.bin";
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        CMidiByteBuffer buffer(file.string().c_str());
        ASSERT_TRUE(buffer.LoadFile());
        ASSERT_EQ(buffer.GetSize(), c.size);
        EXPECT_EQ(buffer.GetLength(), static_cast<int>(c.size));
        EXPECT_EQ(buffer.GetCapacity(), static_cast<int>(c.size));
        ASSERT_NE(buffer.GetData(), nullptr);
        EXPECT_EQ(std::vector<BYTE>(buffer.GetData(), buffer.GetData() + c.size), bytes);
        // Reads up to the last byte and no further.
        buffer.SetPosition(c.size - 4);
        DWORD last = 0;
        ASSERT_TRUE(buffer.ReadBE32(last));
        EXPECT_EQ(last, static_cast<DWORD>(bytes[c.size - 4]) << 24 | static_cast<DWORD>(bytes[c.size - 3]) << 16 |
                            static_cast<DWORD>(bytes[c.size - 2]) << 8 | bytes[c.size - 1]);
        BYTE beyond = 0;
        EXPECT_FALSE(buffer.ReadByte(beyond));
        // A write at the front keeps the other bytes and the length.
        buffer.SetPosition(0);
        ASSERT_TRUE(buffer.WriteBE16(0xABCD));
        bytes[0] = 0xAB;
        bytes[1] = 0xCD;
        EXPECT_EQ(buffer.GetBytes(), bytes);
        EXPECT_EQ(buffer.GetPosition(), 2u);
        // A second load reads the file again.
        ASSERT_TRUE(buffer.LoadFile());
        bytes[0] = static_cast<BYTE>(0);
        bytes[1] = static_cast<BYTE>(7);
        EXPECT_EQ(buffer.GetBytes(), bytes);
    }
}
