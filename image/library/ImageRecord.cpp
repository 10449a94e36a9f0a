/*
 * Creates, measures and converts pages that live in one memory block: header, palette, then padded
 * rows. ImageCreate lays out that block, and the other functions find their way in it through
 * Header, Palette, Bits and Row. Colour goes to black and white through ImageToGrey and
 * ImageThreshold, while ImageScaleToGrey makes reduced grey copies by counting black bits.
 * Conversions build their result in a local record and move it to the output last, so a failure
 * leaves the output unchanged. Messages pass through handler pointers and a verbosity that the
 * whole process shares without a lock.
 */
#include "image/library/ImageLibrary.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Handlers of the program's log: standard error. Neither ends the process.
void LogError(const char* routine, const char* format, va_list args)
{
    std::fprintf(stderr, "%s: ", routine ? routine : "");
    std::vfprintf(stderr, format, args);
    // The closing full stop is added here, so messages are written without one.
    std::fputs(".\n", stderr);
}

void LogMessage(const char* routine, int level, const char* format, va_list args)
{
    const char* prefix = level == 1 ? "**** " : level == 2 ? " *** " : level == 3 ? "  ** " : "   * ";
    std::fputs(prefix, stderr);
    if (routine && *routine) std::fprintf(stderr, "%s: ", routine);
    std::vfprintf(stderr, format, args);
    std::fputs(".\n", stderr);
}

ImageErrorHandler g_errorHandler = LogError;
ImageMessageHandler g_messageHandler = LogMessage;
// At 1, level 1 messages are shown and the TIFF warnings, sent at level 2, are dropped until
// SetImageVerbosity raises it.
int g_verbosity = 1;

int BitsOfType(int type)
{
    switch (type) {
    case IMAGE_BILEVEL: return 1;
    case IMAGE_GREY: return 8;
    case IMAGE_RGB: return 24;
    case IMAGE_PALETTE8: return 8;
    case IMAGE_GREY4: return 4;
    case IMAGE_RGBA: return 32;
    case IMAGE_GREY16: return 16;
    // Zero marks an unknown type; ImageCreate relies on it to refuse one.
    default: return 0;
    }
}

// Number of palette entries placed between header and rows. The grey and alpha type gets 256 as
// well, while RGB and RGBA have none, so their rows follow the header directly.
int PaletteOfType(int type)
{
    switch (type) {
    case IMAGE_BILEVEL: return 2;
    case IMAGE_GREY:
    case IMAGE_PALETTE8:
    case IMAGE_GREY16: return 256;
    case IMAGE_GREY4: return 16;
    default: return 0;
    }
}

void SetEntry(BYTE* palette, int i, BYTE blue, BYTE green, BYTE red)
{
    // Entries are four bytes in the order blue, green, red, reserved.
    palette[4 * i] = blue;
    palette[4 * i + 1] = green;
    palette[4 * i + 2] = red;
    palette[4 * i + 3] = 0;
}

// Copies resolution (through the dpi pair), tag and transform of a source moved by (x, y).
void CarryOver(ImageRecord* out, const ImageRecord* record, int x, int y)
{
    int xDpi = 0, yDpi = 0;
    // The round trip through whole dpi drops the remainder: 7874 pixels per metre reads as 201 dpi
    // and is written as 7839.
    ImageGetResolution(record, xDpi, yDpi);
    ImageSetResolution(out, xDpi, yDpi);
    out->tag = record->tag;
    out->angle = record->angle;
    // The offset is where the source's origin lies as seen from the new image, so cutting at x =
    // 100 from an uncut page gives -100.
    out->xOffset = record->xOffset - x;
    out->yOffset = record->yOffset - y;
}

// The half-size table: for a byte of an even row and the byte below it, the four grey values of
// their 2 x 2 cells, 255 x clear bits / 4.
const uint32_t* HalfTable()
{
    // Built on first use and kept until the program ends; it takes 256 KiB.
    static const std::unique_ptr<uint32_t[]> table = [] {
        auto t = std::make_unique<uint32_t[]>(65536);
        for (unsigned i = 0; i < 65536; ++i) {
            const unsigned top = i >> 8, bottom = i & 0xFF;
            uint32_t packed = 0;
            for (int cell = 0; cell < 4; ++cell) {
                // Cell 0 is the leftmost pair of columns, in the two highest bits, and goes into
                // the lowest byte of the packed value; ImageScaleToGrey unpacks in that order.
                // With 11 above 10, three bits are set and the cell gets 255 * 1 / 4 = 63.
                const int shift = 6 - 2 * cell;
                const int set = std::popcount((top >> shift) & 3u) + std::popcount((bottom >> shift) & 3u);
                packed |= static_cast<uint32_t>(255 * (4 - set) / 4) << (8 * cell);
            }
            t[i] = packed;
        }
        return t;
    }();
    return table.get();
}

// Set bits of a 1-bit row between columns [from, to).
int CountBits(const BYTE* row, int from, int to)
{
    int count = 0;
    int x = from;
    // Single bits up to a byte boundary, then whole bytes, then the remaining bits. For columns 3
    // to 21 that is 5 bits, one byte and 5 bits. Bits from column `to` onwards are left out, so
    // row padding does not count. An empty range gives 0.
    while (x < to && (x & 7)) {
        count += (row[x >> 3] >> (7 - (x & 7))) & 1;
        ++x;
    }
    while (x + 8 <= to) {
        const BYTE b = row[x >> 3];
        if (b) count += std::popcount(static_cast<unsigned>(b));
        x += 8;
    }
    while (x < to) {
        count += (row[x >> 3] >> (7 - (x & 7))) & 1;
        ++x;
    }
    return count;
}

} // namespace

// ---- diagnostics ----

ImageMessageHandler SetImageMessageHandler(ImageMessageHandler handler)
{
    // The old handler is returned so that a caller can put it back later. Null is allowed and
    // silences the messages.
    ImageMessageHandler old = g_messageHandler;
    g_messageHandler = handler;
    return old;
}

int SetImageVerbosity(int level)
{
    const int old = g_verbosity;
    g_verbosity = level;
    return old;
}

void ReportError(const char* routine, const char* format, ...)
{
    if (!g_errorHandler) return;
    va_list args;
    va_start(args, format);
    g_errorHandler(routine, format, args);
    va_end(args);
}

void PrintMessage(const char* routine, int level, const char* format, ...)
{
    // A lower level is more important: with verbosity 1, a level 2 message ends here before its
    // arguments are touched.
    if (!g_messageHandler || level > g_verbosity) return;
    va_list args;
    va_start(args, format);
    g_messageHandler(routine, level, format, args);
    va_end(args);
}

// ---- records ----

BYTE* ImageRecord::Bits() const
{
    if (!block) return nullptr;
    // The start of the pixels follows from biClrUsed, so changing that field on an existing record
    // would shift its rows. A bilevel page has its pixels at 40 + 4 * 2 = 48, a grey one at 40 + 4
    // * 256 = 1064.
    return block.get() + sizeof(BITMAPINFOHEADER) + 4 * static_cast<size_t>(Header()->biClrUsed);
}

BYTE* ImageRecord::Row(int r) const
{
    // Needs a block and an r from 0 to Height() - 1; neither is checked. In a page of 10 rows, row
    // 0 is the last in memory, 9 strides after Bits(). The factors are widened first because the
    // product may exceed an int.
    return Bits() + static_cast<size_t>(Height() - 1 - r) * static_cast<size_t>(stride);
}

std::unique_ptr<ImageRecord> ImageNew() { return std::make_unique<ImageRecord>(); }

void ImageFree(std::unique_ptr<ImageRecord>& record) { record.reset(); }

int ImageCreate(ImageRecord* record, int height, int width, int type)
{
    if (!record) return IMAGE_FAILED;
    const int bits = BitsOfType(type);
    if (bits == 0) return IMAGE_BAD_ARGUMENT;
    if (width <= 0 || height <= 0) return IMAGE_BAD_ARGUMENT;
    // Rounds the row up to a multiple of 4 bytes: 10 pixels at 24 bits need 30 bytes and get (240
    // + 31) >> 3 = 33, cut down to 32.
    const uint64_t stride = ((static_cast<uint64_t>(width) * static_cast<uint64_t>(bits) + 31) >> 3) & ~uint64_t{3};
    const uint64_t image = stride * static_cast<uint64_t>(height);
    if (image > kImageMaxBytes) return IMAGE_FAILED;
    const int entries = PaletteOfType(type);
    const size_t size = sizeof(BITMAPINFOHEADER) + 4 * static_cast<size_t>(entries) + static_cast<size_t>(image);
    // The parentheses clear the block. ImageExtract and ImageThreshold depend on that, as they
    // only set bits and never clear one; a new bilevel page is therefore white.
    std::unique_ptr<BYTE[]> block(new (std::nothrow) BYTE[size]());
    if (!block) {
        ReportError("ImageCreate", "Out of memory");
        return IMAGE_FAILED;
    }
    auto* header = new (block.get()) BITMAPINFOHEADER{};
    header->biSize = 40;
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = static_cast<WORD>(bits);
    header->biCompression = 0;
    header->biSizeImage = static_cast<DWORD>(image);
    // 200 dpi in the library's scale of 39 pixels per metre for each dpi.
    header->biXPelsPerMeter = 7800;
    header->biYPelsPerMeter = 7800;
    header->biClrUsed = static_cast<DWORD>(entries);
    header->biClrImportant = static_cast<DWORD>(entries);
    BYTE* palette = block.get() + sizeof(BITMAPINFOHEADER);
    if (type == IMAGE_BILEVEL) {
        SetEntry(palette, 0, 255, 255, 255);
        SetEntry(palette, 1, 0, 0, 0);
    } else if (type == IMAGE_GREY4) {
        // Spreads 16 levels over the full range: entry 0 is 0 and entry 15 is 255.
        for (int i = 0; i < 16; ++i) SetEntry(palette, i, BYTE(17 * i), BYTE(17 * i), BYTE(17 * i));
    } else {
        for (int i = 0; i < entries; ++i) SetEntry(palette, i, BYTE(i), BYTE(i), BYTE(i));
    }
    // The record is touched only from here on, and its former block is freed. Its offsets and
    // angle are not reset.
    record->block = std::move(block);
    record->blockSize = size;
    record->stride = static_cast<int>(stride);
    record->tag = 0;
    return IMAGE_OK;
}

int ImageGetType(const ImageRecord* record)
{
    // The error code is negative and matches no type, so callers that switch on the answer refuse
    // a null or empty record through their default case.
    if (!record || !record->block) return IMAGE_BAD_ARGUMENT;
    switch (record->Header()->biBitCount) {
    case 1: return IMAGE_BILEVEL;
    case 4: return IMAGE_GREY4;
    case 8: {
        // The type is not stored but read from the palette. An 8-bit page is grey only when entry
        // i is (i, i, i) for all 256 entries, so a page created as IMAGE_PALETTE8 also answers
        // IMAGE_GREY until its palette is changed.
        if (record->Header()->biClrUsed < 256) return IMAGE_PALETTE8;
        const BYTE* p = record->Palette();
        for (int i = 0; i < 256; ++i)
            if (p[4 * i] != i || p[4 * i + 1] != i || p[4 * i + 2] != i) return IMAGE_PALETTE8;
        return IMAGE_GREY;
    }
    case 16: return IMAGE_GREY16;
    case 24: return IMAGE_RGB;
    case 32: return IMAGE_RGBA;
    default: return IMAGE_BAD_ARGUMENT;
    }
}

void ImageGetSize(const ImageRecord* record, int& width, int& height)
{
    width = record ? record->Width() : 0;
    height = record ? record->Height() : 0;
}

BYTE* ImageGetBits(const ImageRecord* record) { return record ? record->Bits() : nullptr; }

BITMAPINFO* ImageGetHeader(const ImageRecord* record)
{
    return record && record->block ? reinterpret_cast<BITMAPINFO*>(record->block.get()) : nullptr;
}

int ImageGetBitCount(const ImageRecord* record)
{
    return record && record->block ? record->Header()->biBitCount : 0;
}

void ImageSetResolution(ImageRecord* record, int xDpi, int yDpi)
{
    if (!record || !record->block) return;
    record->Header()->biXPelsPerMeter = xDpi * 39;
    record->Header()->biYPelsPerMeter = yDpi * 39;
}

void ImageGetResolution(const ImageRecord* record, int& xDpi, int& yDpi)
{
    // The division undoes ImageSetResolution exactly: 200 dpi is kept as 7800 and read as 200.
    // Without a block both values are 0.
    xDpi = record && record->block ? record->Header()->biXPelsPerMeter / 39 : 0;
    yDpi = record && record->block ? record->Header()->biYPelsPerMeter / 39 : 0;
}

// ---- rectangles ----

int ImageExtract(ImageRecord* out, const ImageRecord* record, int x, int y, int width, int height)
{
    if (!out || !record || !record->block) return IMAGE_FAILED;
    // The sums are made in 64 bits, so a large x plus a large width cannot wrap round and pass the
    // test.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || static_cast<int64_t>(x) + width > record->Width() ||
        static_cast<int64_t>(y) + height > record->Height())
        return IMAGE_BAD_ARGUMENT;
    const int type = ImageGetType(record);
    int bytes = 0;
    switch (type) {
    case IMAGE_BILEVEL: break;
    case IMAGE_GREY: bytes = 1; break;
    case IMAGE_RGB: bytes = 3; break;
    case IMAGE_RGBA: bytes = 4; break;
    case IMAGE_GREY16: bytes = 2; break;
    default: return IMAGE_BAD_ARGUMENT;
    }
    ImageRecord copy;
    if (const int status = ImageCreate(&copy, height, width, type); status != IMAGE_OK) return status;
    for (int r = 0; r < height; ++r) {
        const BYTE* from = record->Row(y + r);
        BYTE* to = copy.Row(r);
        if (type == IMAGE_BILEVEL) {
            for (int c = 0; c < width; ++c) {
                const int sx = x + c;
                // Copied bit by bit because x need not fall on a byte boundary. Source column 13
                // is bit 2 of byte 1, and when it is the first column of the copy it becomes 0x80
                // in byte 0.
                if ((from[sx >> 3] >> (7 - (sx & 7))) & 1) to[c >> 3] |= BYTE(0x80 >> (c & 7));
            }
        } else {
            std::memcpy(to, from + static_cast<size_t>(x) * bytes, static_cast<size_t>(width) * bytes);
        }
    }
    CarryOver(&copy, record, x, y);
    *out = std::move(copy);
    return IMAGE_OK;
}

std::unique_ptr<ImageRecord> ImageCrop(const ImageRecord* record, int x, int y, int width, int height)
{
    if (!record || !record->block) return nullptr;
    // Only the right and bottom edges are adjusted: 50 columns from x = 80 in a page 100 wide
    // become 20. A negative x or y, or a start beyond the edge, which leaves a size of zero or
    // less, is refused by ImageExtract.
    const int64_t w = std::min<int64_t>(width, static_cast<int64_t>(record->Width()) - x);
    const int64_t h = std::min<int64_t>(height, static_cast<int64_t>(record->Height()) - y);
    auto copy = ImageNew();
    if (ImageExtract(copy.get(), record, x, y, static_cast<int>(w), static_cast<int>(h)) != IMAGE_OK) return nullptr;
    return copy;
}

// ---- conversions ----

int Invert(ImageRecord* record)
{
    const int type = ImageGetType(record);
    if (type == IMAGE_BILEVEL) {
        for (int r = 0; r < record->Height(); ++r) {
            BYTE* row = record->Row(r);
            // The whole stride is flipped, padding included, so padding bits may be set afterwards
            // and must not be counted as pixels. The palette is left alone.
            for (int i = 0; i < record->stride; ++i) row[i] = BYTE(~row[i]);
        }
        return IMAGE_OK;
    }
    if (type == IMAGE_GREY) {
        for (int r = 0; r < record->Height(); ++r) {
            BYTE* row = record->Row(r);
            for (int i = 0; i < record->Width(); ++i) row[i] = BYTE(~row[i]);
        }
        return IMAGE_OK;
    }
    PrintMessage("Invert", 1, "Image type not handled");
    return IMAGE_BAD_ARGUMENT;
}

int ImageInvert(ImageRecord* record)
{
    Invert(record);
    return IMAGE_OK;
}

int ImageThreshold(ImageRecord* out, const ImageRecord* grey, int threshold)
{
    // Any 8-bit page is accepted, also one with another palette; its bytes are then compared as
    // they are.
    if (!out || !grey || ImageGetBitCount(grey) != 8) return IMAGE_BAD_ARGUMENT;
    ImageRecord result;
    if (const int status = ImageCreate(&result, grey->Height(), grey->Width(), IMAGE_BILEVEL); status != IMAGE_OK)
        return status;
    const int width = grey->Width();
    for (int r = 0; r < grey->Height(); ++r) {
        const BYTE* from = grey->Row(r);
        BYTE* to = result.Row(r);
        // Strictly darker pixels become black: with a threshold of 128, 127 turns black and 128
        // stays white. A threshold of 0 gives a white page, 256 a black one.
        for (int x = 0; x < width; ++x)
            if (from[x] < threshold) to[x >> 3] |= BYTE(0x80 >> (x & 7));
    }
    CarryOver(&result, grey, 0, 0);
    result.xOffset = grey->xOffset;
    result.yOffset = grey->yOffset;
    *out = std::move(result);
    return IMAGE_OK;
}

int ImageToGrey(ImageRecord* out, const ImageRecord* record)
{
    const int type = ImageGetType(record);
    int bytes = 0, used = 0;
    switch (type) {
    case IMAGE_GREY: bytes = 1; used = 1; break;
    case IMAGE_RGB: bytes = 3; used = 3; break;
    // The fourth byte of a pixel is stepped over but not averaged.
    case IMAGE_RGBA: bytes = 4; used = 3; break;
    case IMAGE_GREY16: bytes = 2; used = 1; break;
    default: return IMAGE_FAILED;
    }
    ImageRecord grey;
    if (const int status = ImageCreate(&grey, record->Height(), record->Width(), IMAGE_GREY); status != IMAGE_OK)
        return status;
    for (int r = 0; r < record->Height(); ++r) {
        const BYTE* from = record->Row(r);
        BYTE* to = grey.Row(r);
        for (int x = 0; x < record->Width(); ++x) {
            const BYTE* p = from + static_cast<size_t>(x) * bytes;
            // A plain mean, so the order of the colour bytes does not matter: 30, 60 and 90 give
            // 60.
            to[x] = used == 1 ? p[0] : BYTE((p[0] + p[1] + p[2]) / 3);
        }
    }
    CarryOver(&grey, record, 0, 0);
    grey.xOffset = record->xOffset;
    grey.yOffset = record->yOffset;
    *out = std::move(grey);
    return IMAGE_OK;
}

int ImageConvertToBilevel(ImageRecord* record, int threshold)
{
    const int type = ImageGetType(record);
    if (type == IMAGE_BILEVEL) return IMAGE_OK;
    ImageRecord grey;
    // Refers to the record itself when it is already grey, which is why the record is replaced
    // only after the threshold has been applied.
    const ImageRecord* source = record;
    if (type != IMAGE_GREY) {
        if (ImageToGrey(&grey, record) != IMAGE_OK) return IMAGE_FAILED;
        source = &grey;
    }
    ImageRecord bilevel;
    if (ImageThreshold(&bilevel, source, threshold) != IMAGE_OK) return IMAGE_FAILED;
    *record = std::move(bilevel);
    return IMAGE_OK;
}

int ImageToBilevel(ImageRecord* record, int threshold)
{
    if (!record || !record->block) return IMAGE_FAILED;
    // Read before the conversion, after which it would be 1 in any case. A page that was bilevel
    // from the start keeps its polarity and palette.
    const int bits = ImageGetBitCount(record);
    if (ImageConvertToBilevel(record, threshold) != IMAGE_OK) return IMAGE_FAILED;
    if (bits != 1) ImageNormalizePolarity(record);
    return IMAGE_OK;
}

double ImageSetFraction(const ImageRecord* record)
{
    if (ImageGetBitCount(record) != 1) return 0.0;
    // Only whole bytes are counted, which keeps padding out: of 20 columns the first 16 are used.
    // A page narrower than 8 columns is judged by its single byte, padding bits included.
    const int bytes = std::max(1, record->Width() / 8);
    uint64_t set = 0;
    for (int r = 0; r < record->Height(); ++r) {
        const BYTE* row = record->Row(r);
        for (int i = 0; i < bytes; ++i) set += static_cast<uint64_t>(std::popcount(static_cast<unsigned>(row[i])));
    }
    const double counted = 8.0 * bytes * record->Height();
    return counted > 0 ? static_cast<double>(set) / counted : 0.0;
}

BITMAPINFOHEADER* ImageNormalizePolarity(ImageRecord* record, const ImageRecord* other)
{
    if (!record || !record->block) return nullptr;
    BYTE* palette = record->Palette();
    // With another record given, the pixels are not examined; just the first two palette entries,
    // 8 bytes, are copied, provided both records have them.
    if (other) {
        if (other->block && other->Header()->biClrUsed >= 2 && record->Header()->biClrUsed >= 2)
            std::memcpy(palette, other->Palette(), 8);
        return record->Header();
    }
    if (ImageGetBitCount(record) != 1) return record->Header();
    // A page with exactly half of its bits set is left as it is; at 0.7 it is inverted and ends
    // near 0.3.
    if (ImageSetFraction(record) > 0.5) Invert(record);
    SetEntry(palette, 0, 255, 255, 255);
    SetEntry(palette, 1, 0, 0, 0);
    return record->Header();
}

int ImageScaleToGrey(ImageRecord* out, const ImageRecord* record, int width, int height)
{
    if (!out || ImageGetType(record) != IMAGE_BILEVEL || width <= 0 || height <= 0) return IMAGE_BAD_ARGUMENT;
    ImageRecord grey;
    if (const int status = ImageCreate(&grey, height, width, IMAGE_GREY); status != IMAGE_OK) return status;
    const int oldWidth = record->Width(), oldHeight = record->Height();
    // Exact halving takes two source bytes at a time through the table. With an odd size the last
    // column or row has no partner and is dropped: 101 columns give 50.
    if (width == oldWidth / 2 && height == oldHeight / 2) {
        const uint32_t* table = HalfTable();
        for (int j = 0; j < height; ++j) {
            const BYTE* top = record->Row(2 * j);
            const BYTE* bottom = record->Row(2 * j + 1);
            BYTE* to = grey.Row(j);
            int x = 0;
            for (int b = 0; x < width; ++b) {
                const uint32_t four = table[(unsigned(top[b]) << 8) | bottom[b]];
                // The second condition ends the row inside a group of four when the width is not a
                // multiple of 4.
                for (int k = 0; k < 4 && x < width; ++k, ++x) to[x] = BYTE(four >> (8 * k));
            }
        }
    } else {
        // Source column where each target cell begins, with the end of the last one added. From 10
        // columns to 4 the edges are 0, 2, 5, 7 and 10, so the cells are 2 or 3 wide and leave no
        // gap.
        std::vector<int> columns(static_cast<size_t>(width) + 1);
        for (int i = 0; i <= width; ++i)
            columns[static_cast<size_t>(i)] = static_cast<int>(static_cast<int64_t>(i) * oldWidth / width);
        std::vector<int64_t> counts(static_cast<size_t>(width));
        for (int j = 0; j < height; ++j) {
            const int rowFrom = static_cast<int>(static_cast<int64_t>(j) * oldHeight / height);
            int rowTo = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(j + 1) * oldHeight / height, oldHeight));
            // When enlarging, the two edges can coincide. Taking at least one row, and below at
            // least one column, repeats source pixels and keeps the area from being zero.
            rowTo = std::max(rowTo, rowFrom + 1);
            std::fill(counts.begin(), counts.end(), int64_t{0});
            for (int r = rowFrom; r < rowTo; ++r) {
                const BYTE* row = record->Row(r);
                for (int i = 0; i < width; ++i) {
                    const int from = columns[static_cast<size_t>(i)];
                    const int to = std::min(std::max(columns[static_cast<size_t>(i) + 1], from + 1), oldWidth);
                    counts[static_cast<size_t>(i)] += CountBits(row, from, to);
                }
            }
            BYTE* to = grey.Row(j);
            for (int i = 0; i < width; ++i) {
                const int from = columns[static_cast<size_t>(i)];
                const int cellWidth = std::min(std::max(columns[static_cast<size_t>(i) + 1], from + 1), oldWidth) - from;
                const int64_t area = static_cast<int64_t>(cellWidth) * (rowTo - rowFrom);
                // The black share of the cell is taken away from white: 2 set bits in an area of 6
                // give 255 - 85 = 170.
                to[i] = BYTE(255 - counts[static_cast<size_t>(i)] * 255 / area);
            }
        }
    }
    CarryOver(&grey, record, 0, 0);
    grey.xOffset = record->xOffset;
    grey.yOffset = record->yOffset;
    *out = std::move(grey);
    return IMAGE_OK;
}

std::unique_ptr<ImageRecord> ImageReduce(const ImageRecord* record, int width, int height, int threshold)
{
    ImageRecord grey;
    if (ImageScaleToGrey(&grey, record, width, height) != IMAGE_OK) return nullptr;
    auto result = ImageNew();
    // The threshold decides how much black a cell needs to stay black. At half size, 128 keeps
    // cells with two of four bits set (127) and loses those with one (191); 192 keeps these too,
    // which preserves thin strokes.
    if (ImageThreshold(result.get(), &grey, threshold) != IMAGE_OK) return nullptr;
    return result;
}
