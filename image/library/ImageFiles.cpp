/*
 * Turns an image file into an ImageShell of page records. LoadPages holds the path both public
 * loaders take: the file is first tried as a BMP by ReadBmpFile and BmpReader, and when that
 * yields no page it is opened through libtiff, where one directory after another becomes a record.
 * The bilevel variant thresholds a page before it goes into the shell. libtiff is reached through
 * a table of function pointers, so TiffLibrary must have succeeded before Tiff is used;
 * TiffOpenRead sees to that. A page that fails to load makes the whole load answer null.
 */
#include "image/library/ImageLibrary.h"
#include "platform/core/Path.h"
#include "platform/core/RuntimeLibrary.h"

#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Kept as a plain pointer and never deleted here, so the dialog must outlive its use or be
// replaced with null, which brings back the automatic level.
IThresholdPrompt* g_prompt = nullptr;

// libtiff and the codec libraries it pulls in are opened when the first TIFF file is read, so
// that programs that never read one (a MIDI file's reading, say) start without them.
#define KANTOREL_TIFF_FUNCTIONS(X)                                                                  \
    X(TIFFSetErrorHandler) X(TIFFSetWarningHandler) X(TIFFClose) X(TIFFReadDirectory)   \
    X(TIFFGetField) X(TIFFGetFieldDefaulted) X(TIFFIsTiled) X(TIFFScanlineSize64) X(TIFFReadScanline)        \
    X(TIFFFdOpen) X(TIFFFileno) X(TIFFNumberOfStrips)

// One pointer per name in the list above, typed from the declaration in tiffio.h. A further
// libtiff function has to be added to that list before it can be called through Tiff().
struct TiffApi {
#define KANTOREL_TIFF_POINTER(name) decltype(&::name) name = nullptr;
    KANTOREL_TIFF_FUNCTIONS(KANTOREL_TIFF_POINTER)
#undef KANTOREL_TIFF_POINTER
};

// The library's entry points, or null when it or one of them is missing. Opened once, kept open.
const TiffApi* TiffLibrary()
{
    // The static is initialised once, even with several threads arriving together. A failure is
    // remembered too: null stays the answer for the rest of the run and the library is not tried
    // again.
    static const TiffApi* const api = []() -> const TiffApi* {
        auto* loaded = new TiffApi;
#define KANTOREL_TIFF_ENTRY(name) RuntimeEntry{#name, &loaded->name},
        void* library = OpenRuntimeLibrary("libtiff.so.6", {KANTOREL_TIFF_FUNCTIONS(KANTOREL_TIFF_ENTRY)});
#undef KANTOREL_TIFF_ENTRY
        if (!library) {
            delete loaded;
            return nullptr;
        }
        return loaded;
    }();
    return api;
}

// The entry points once a file is open (opening one needs the library).
const TiffApi& Tiff() { return *TiffLibrary(); }

// Assembled byte by byte, so neither the alignment of p nor the machine's byte order matters. The
// top byte is widened to unsigned first, since shifting a value of 0x80 or more by 24 would not
// fit an int. Bytes 36 00 00 00 (hex) give 54.
uint32_t ReadLe32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t ReadLe16(const BYTE* p) { return uint16_t(p[0] | (p[1] << 8)); }

// libtiff's diagnostics go to the library's message handler: errors at level 1, warnings at 2.
void TiffError(const char* module, const char* format, va_list args)
{
    // Longer texts are cut to 511 characters. The finished text is then passed on as an argument
    // of "%s", so a percent sign in it is not taken for a format.
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    PrintMessage(module, 1, "%s", text);
}

void TiffWarning(const char* module, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    PrintMessage(module, 2, "%s", text);
}

// libtiff's handlers are global to the process, so they are set again before opening, moving on
// and closing; a handler that other code installed in between is replaced.
void InstallTiffHandlers()
{
    Tiff().TIFFSetErrorHandler(TiffError);
    Tiff().TIFFSetWarningHandler(TiffWarning);
}

// A TIFF file being read.
struct TiffContext {
    TIFF* tiff = nullptr;
    int mode = 0;  // 0: opened for reading
    // Closing the handle also closes the descriptor that OpenRegularFile opened, as TIFFFdOpen
    // took it over.
    ~TiffContext()
    {
        if (tiff) {
            InstallTiffHandlers();
            Tiff().TIFFClose(tiff);
        }
    }
};

// Opens a regular file for reading without waiting: a FIFO or a device would otherwise block the
// open (or the reads) until something writes to it. -1 when the path is no regular file.
int OpenRegularFile(const std::string& path, struct stat& st)
{
    int fd = -1;
    do {
        // O_NONBLOCK lets the open of a FIFO return at once, and O_NOCTTY keeps a terminal from
        // becoming the controlling one. The type is then checked on the descriptor, not the path,
        // so a file swapped in afterwards makes no difference. Once the file is known to be
        // regular the flag is cleared again.
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::unique_ptr<TiffContext> TiffOpenRead(const std::string& path)
{
    // Has to come first: InstallTiffHandlers and the calls after it dereference the table without
    // a test.
    if (!TiffLibrary()) return nullptr;
    InstallTiffHandlers();
    struct stat st {};
    const int fd = OpenRegularFile(path, st);
    if (fd < 0) return nullptr;
    // On success the descriptor belongs to the TIFF handle; on failure it is still ours and is
    // closed below.
    TIFF* tiff = Tiff().TIFFFdOpen(fd, path.c_str(), "r");
    if (!tiff) {
        ::close(fd);
        return nullptr;
    }
    auto context = std::make_unique<TiffContext>();
    context->tiff = tiff;
    return context;
}

void TiffClose(std::unique_ptr<TiffContext>& context) { context.reset(); }

// Moves to the next directory: non-zero when there is one.
int NextTIFFImage(TiffContext* context)
{
    if (context->mode != 0) {
        PrintMessage("NextTIFFImage", 1, "fichier TIFF pas en lecture");
        return IMAGE_BAD_ARGUMENT;
    }
    InstallTiffHandlers();
    // libtiff answers 0 at the last directory and also when the next one cannot be read, so both
    // end the page loops with the pages read so far.
    return Tiff().TIFFReadDirectory(context->tiff) ? 1 : 0;
}

// Whether the page's strips, as far as the file holds them, can decode to its rows: checked before
// the page is made, so that a small file declaring a huge page allocates nothing. Uncompressed
// strips must hold every row's bytes; fax codes spend at least one bit on a row; the other codecs
// expand a byte to at most a few thousand.
bool StripsCanHold(TIFF* tiff, uint64_t rowBytes, uint32_t height)
{
    // The caller has already limited the row stride times height to kImageMaxBytes, so the product
    // rowBytes * height below cannot overflow.
    struct stat st {};
    if (::fstat(Tiff().TIFFFileno(tiff), &st) != 0 || st.st_size <= 0) return false;
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    const uint64_t* counts = nullptr;
    const uint64_t* offsets = nullptr;
    if (!Tiff().TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts) || !counts) return false;
    if (!Tiff().TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets) || !offsets) return false;
    const uint32_t strips = Tiff().TIFFNumberOfStrips(tiff);
    uint64_t present = 0;
    for (uint32_t i = 0; i < strips; ++i) {
        // A strip that starts past the end adds nothing, and skipping it keeps the subtraction
        // below from wrapping. One that runs over the end counts only up to it: in a file of 1000
        // bytes, a strip at 900 declaring 500 bytes adds 100.
        if (offsets[i] >= fileSize) continue;
        present += std::min(counts[i], fileSize - offsets[i]);
    }
    const uint64_t needed = rowBytes * height;
    uint16_t compression = COMPRESSION_NONE;
    Tiff().TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    switch (compression) {
    case COMPRESSION_NONE:
        return present >= needed;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_CCITTRLEW:
        // One row per bit present, plus an allowance of 64: with 100 bytes of strips, up to 864
        // rows are accepted.
        return uint64_t{height} <= present * 8 + 64;
    default:
        // With 100 bytes of strips, up to 409600 decoded bytes are accepted.
        return needed <= present * 4096;
    }
}

// One TIFF directory into a record.
int LoadTiff(ImageRecord* record, TIFF* tiff)
{
    uint32_t height = 0, width = 0;
    // These starting values stand when a tag is absent and libtiff has no default for it.
    // Photometric 0 means that zero is white, which is how a bilevel record stores its bits.
    uint16_t photometric = 0, bitsPerSample = 1, samples = 1, orientation = 1, planar = PLANARCONFIG_CONTIG;
    Tiff().TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    Tiff().TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    Tiff().TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    if (!Tiff().TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bitsPerSample)) bitsPerSample = 1;
    if (bitsPerSample != 1 && bitsPerSample != 8) return IMAGE_BAD_ARGUMENT;
    Tiff().TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (samples < 1 || samples > 4) return IMAGE_BAD_ARGUMENT;
    Tiff().TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    Tiff().TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    // Rows are read as scanlines into the record's rows: tiled and separate-plane pages do not
    // come as such rows.
    if (Tiff().TIFFIsTiled(tiff) || planar == PLANARCONFIG_SEPARATE) return IMAGE_BAD_ARGUMENT;
    // ImageCreate takes int dimensions. The same limit keeps stride * height below within 64 bits.
    if (width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return IMAGE_BAD_ARGUMENT;

    float xRes = 0, yRes = 0;
    if (!Tiff().TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xRes)) xRes = 0;
    if (!Tiff().TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yRes)) yRes = 0;
    uint16_t unit = 0;
    if (Tiff().TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit)) {
        // Without a unit the two values only give a ratio, so the vertical one is set to a quarter
        // of the width and the horizontal one scaled to match. A width of 1700 with values 2 and 1
        // gives 850 by 425. A width under 4 gives 0, which the range test below turns into 200.
        if (unit == RESUNIT_NONE) {
            const float vertical = static_cast<float>(width / 4);
            xRes = yRes != 0 ? xRes * (vertical / yRes) : vertical;
            yRes = vertical;
        } else if (unit == RESUNIT_CENTIMETER) {
            // Dots per centimetre to dots per inch: 100 becomes 254.
            xRes *= 2.54f;
            yRes *= 2.54f;
        }
    }
    // Written as a negation so that NaN is caught as well. The upper limit keeps the cast to int,
    // and the multiplication by 39 in ImageSetResolution, in range.
    if (!(xRes > 0) || xRes > 1e6f) xRes = 200;
    if (!(yRes > 0) || yRes > 1e6f) yRes = 200;

    int type = IMAGE_BILEVEL;
    if (bitsPerSample == 8) type = samples == 1 ? IMAGE_GREY : samples == 2 ? IMAGE_GREY16 : samples == 3 ? IMAGE_RGB : IMAGE_RGBA;
    const uint64_t bits = bitsPerSample == 1 ? 1 : 8u * samples;
    // rowBytes is what the file's row holds, stride what the record's row takes, rounded up to a
    // multiple of 4. For 1700 pixels at 1 bit that is 213 and 216 bytes.
    const uint64_t rowBytes = (uint64_t{width} * bits + 7) / 8;
    const uint64_t stride = ((uint64_t{width} * bits + 31) >> 3) & ~uint64_t{3};
    if (stride * height > kImageMaxBytes) {
        PrintMessage("LoadTiff", 1, "%u x %u pixels are more than a page may hold", width, height);
        return IMAGE_BAD_ARGUMENT;
    }
    // TIFFReadScanline writes as many bytes as libtiff computes for a row, straight into the
    // record. A different size, from several 1-bit samples or subsampled colour for instance,
    // could run past the row, so such a page is refused.
    if (static_cast<uint64_t>(Tiff().TIFFScanlineSize64(tiff)) != rowBytes) return IMAGE_BAD_ARGUMENT;
    if (!StripsCanHold(tiff, rowBytes, height)) {
        PrintMessage("LoadTiff", 1, "%u x %u pixels do not fit in the file's image data", width, height);
        return IMAGE_BAD_ARGUMENT;
    }

    // The page is built locally and moved into the caller's record only after the last row, so a
    // failure leaves that record as it was.
    ImageRecord page;
    if (const int status = ImageCreate(&page, static_cast<int>(height), static_cast<int>(width), type); status != IMAGE_OK)
        return status;
    ImageSetResolution(&page, static_cast<int>(xRes), static_cast<int>(yRes));
    // Other orientations are only reported; their rows are stored as if the first were the top
    // one. At level 2 the message needs a verbosity above the initial 1.
    if (orientation != ORIENTATION_TOPLEFT && orientation != ORIENTATION_BOTLEFT)
        PrintMessage("LoadTiff", 2, "Orientation non geree: %d", orientation);
    for (uint32_t i = 0; i < height; ++i) {
        // Row counts from the top, so for a bottom-left page of 100 rows file row 0 goes to row
        // 99. The file rows themselves are read in ascending order, as compressed strips decode in
        // sequence.
        const int row = orientation == ORIENTATION_BOTLEFT ? static_cast<int>(height - 1 - i) : static_cast<int>(i);
        if (Tiff().TIFFReadScanline(tiff, page.Row(row), i, 0) < 0) return IMAGE_FAILED;
    }
    // A set bit means black in a bilevel record, while min-is-black files use 0 for black.
    if (type == IMAGE_BILEVEL && photometric == PHOTOMETRIC_MINISBLACK) Invert(&page);
    *record = std::move(page);
    return IMAGE_OK;
}

// The first directory is already current after opening, so a page is loaded before moving on. One
// failing page drops the shell with the pages gathered so far.
std::unique_ptr<ImageShell> TiffReadAllPages(TiffContext* context)
{
    auto shell = std::make_unique<ImageShell>();
    for (;;) {
        ImageRecord page;
        if (LoadTiff(&page, context->tiff) != IMAGE_OK) return nullptr;
        if (PutInShell(shell.get(), std::move(page)) != IMAGE_OK) return nullptr;
        if (NextTIFFImage(context) <= 0) return shell;
    }
}

// The automatic level of a grey page, or the user's when interactive and a dialog is installed.
int PageThreshold(const ImageRecord* grey, bool interactive)
{
    const int level = ImageAutoThreshold(grey);
    return interactive && g_prompt ? g_prompt->ShowThresholdDialog(level) : level;
}

// A page at 1 bit: bilevel as it is, grey, colour and grey+alpha thresholded; other types fail.
int ToBilevelPage(ImageRecord* page, bool interactive)
{
    const int type = ImageGetType(page);
    if (type == IMAGE_BILEVEL) return IMAGE_OK;
    if (type != IMAGE_GREY && type != IMAGE_RGB && type != IMAGE_RGBA && type != IMAGE_GREY16) return IMAGE_FAILED;
    ImageRecord grey;
    // Points at the page itself or at its grey copy. The page may therefore be overwritten only
    // after ImageThreshold has finished reading it.
    const ImageRecord* source = page;
    if (type != IMAGE_GREY) {
        if (ImageToGrey(&grey, page) != IMAGE_OK) return IMAGE_FAILED;
        source = &grey;
    }
    ImageRecord bilevel;
    if (ImageThreshold(&bilevel, source, PageThreshold(source, interactive)) != IMAGE_OK) return IMAGE_FAILED;
    *page = std::move(bilevel);
    return IMAGE_OK;
}

// Runs like TiffReadAllPages but reduces each page before storing it, so only the current page is
// ever held in grey or colour. When interactive, the dialog comes up once for each page that is
// not already bilevel.
std::unique_ptr<ImageShell> AddImage(TiffContext* context, bool interactive)
{
    auto shell = std::make_unique<ImageShell>();
    for (;;) {
        ImageRecord page;
        if (LoadTiff(&page, context->tiff) != IMAGE_OK) return nullptr;
        if (ToBilevelPage(&page, interactive) != IMAGE_OK) return nullptr;
        if (PutInShell(shell.get(), std::move(page)) != IMAGE_OK) {
            ReportError("AddImage", "Out of memory");
            return nullptr;
        }
        if (NextTIFFImage(context) <= 0) return shell;
    }
}

// The whole file when it begins with "BM"; empty otherwise.
std::vector<BYTE> ReadBmpFile(const std::string& path)
{
    struct stat st {};
    const int fd = OpenRegularFile(path, st);
    if (fd < 0) return {};
    std::vector<BYTE> data;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    BYTE magic[2] = {};
    // The limit is the largest pixel block plus 1 MiB for what surrounds it. The two letters are
    // checked first so that a large TIFF file is not read into memory for nothing.
    if (size >= 2 && size <= kImageMaxBytes + (uint64_t{1} << 20) && ::pread(fd, magic, 2, 0) == 2 && magic[0] == 'B' &&
        magic[1] == 'M') {
        try {
            data.resize(static_cast<size_t>(size));
        } catch (const std::bad_alloc&) {
            // The vector stays empty here, so the read loop does not run and the caller goes on as
            // if the file were no BMP.
            ReportError("BmpReader", "Out of memory");
        }
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::pread(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
            if (n < 0 && errno == EINTR) continue;
            // Zero means the file became shorter after fstat; the partial data is discarded below.
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        if (done != data.size()) data.clear();
    }
    ::close(fd);
    return data;
}

// The status is written by BmpReader or, for a TIFF, set to its compression tag. If neither gets
// that far it keeps the caller's value, so a caller that reads it should initialise it.
std::unique_ptr<ImageShell> LoadPages(const std::string& path, int* status, bool bilevel, bool interactive)
{
    int ignored = 0;
    if (!status) status = &ignored;
    const std::vector<BYTE> bmp = ReadBmpFile(path);
    if (!bmp.empty()) {
        ImageRecord page;
        if (BmpReader(bmp.data(), bmp.size(), &page, status) == IMAGE_OK) {
            if (bilevel) {
                const int type = ImageGetType(&page);
                // BmpReader leaves 8-bit pages with the grey ramp palette of ImageCreate, so they
                // answer IMAGE_GREY here. Colour BMPs are refused in bilevel mode, and the dialog
                // is not shown for the grey ones.
                if (type != IMAGE_BILEVEL && type != IMAGE_GREY) return nullptr;
                if (ToBilevelPage(&page, false) != IMAGE_OK) return nullptr;
            }
            auto shell = std::make_unique<ImageShell>();
            if (PutInShell(shell.get(), std::move(page)) != IMAGE_OK) return nullptr;
            return shell;
        }
    }
    // A BMP that BmpReader refused also arrives here. libtiff does not open it, and the status
    // BmpReader left, such as IMAGE_STATUS_BMP_COMPRESSED, survives for the caller.
    auto context = TiffOpenRead(path);
    if (!context) return nullptr;
    uint16_t compression = 0;
    Tiff().TIFFGetField(context->tiff, TIFFTAG_COMPRESSION, &compression);
    *status = compression;
    auto shell = bilevel ? AddImage(context.get(), interactive) : TiffReadAllPages(context.get());
    TiffClose(context);
    return shell;
}

} // namespace

void SetThresholdPrompt(IThresholdPrompt* prompt) { g_prompt = prompt; }

int PutInShell(ImageShell* shell, ImageRecord&& record)
{
    try {
        // Capacity grows in steps of 128 records instead of by the vector's own factor. Growing
        // moves the records, so pointers from ImageShellGet do not survive it, though the pixel
        // blocks stay where they are.
        if (shell->records.size() == shell->records.capacity()) shell->records.reserve(shell->records.capacity() + 128);
        shell->records.push_back(std::move(record));
    } catch (const std::bad_alloc&) {
        ReportError("PutInShell", "Out of memory");
        return IMAGE_FAILED;
    }
    return IMAGE_OK;
}

int BmpReader(const BYTE* data, size_t size, ImageRecord* record, int* status)
{
    if (!data || !record || size < 8 || data[0] != 'B' || data[1] != 'M') return IMAGE_FAILED;
    // The size declared in the file may be smaller than the data, which allows trailing bytes, but
    // not larger.
    if (ReadLe32(data + 2) > size || size <= 17) return IMAGE_FAILED;
    const uint32_t offset = ReadLe32(data + 10);
    if (offset >= size) return IMAGE_FAILED;
    // The information header: size, width, height, planes, bits, compression ... colours used.
    if (size < 14 + 40) return IMAGE_FAILED;
    const uint32_t infoSize = ReadLe32(data + 14);
    if (infoSize < 40) return IMAGE_FAILED;
    const int32_t width = static_cast<int32_t>(ReadLe32(data + 18));
    const int32_t height = static_cast<int32_t>(ReadLe32(data + 22));
    const uint16_t bitCount = ReadLe16(data + 28);
    const uint32_t compression = ReadLe32(data + 30);
    if (compression != 0) {
        if (status) *status = IMAGE_STATUS_BMP_COMPRESSED;
        return IMAGE_FAILED;
    }
    if (status) *status = IMAGE_STATUS_BMP;
    int type = 0;
    switch (bitCount) {
    case 1: type = IMAGE_BILEVEL; break;
    case 4: type = IMAGE_GREY4; break;
    case 8: type = IMAGE_PALETTE8; break;
    case 16: type = IMAGE_GREY16; break;
    case 24: type = IMAGE_RGB; break;
    case 32: type = IMAGE_RGBA; break;
    default: return IMAGE_FAILED;
    }
    // Bottom-up files of a positive size only; the rows must all be there.
    if (width <= 0 || height <= 0) return IMAGE_FAILED;
    // The same rounding as in ImageCreate, which the single copy below depends on. As offset is
    // less than size, the subtraction cannot wrap.
    const uint64_t stride = ((uint64_t(width) * bitCount + 31) >> 3) & ~uint64_t{3};
    if (stride * uint64_t(height) > size - offset) return IMAGE_FAILED;
    ImageRecord page;
    if (ImageCreate(&page, height, width, type) != IMAGE_OK) return IMAGE_FAILED;
    page.Header()->biXPelsPerMeter = static_cast<LONG>(ReadLe32(data + 38));
    page.Header()->biYPelsPerMeter = static_cast<LONG>(ReadLe32(data + 42));
    // File and record both keep rows bottom-up and padded to 4 bytes, so the pixels go over in one
    // piece.
    std::memcpy(page.Bits(), data + offset, static_cast<size_t>(stride * uint64_t(height)));

    // A palette of at least two entries before the pixels: from light to dark keeps the bits.
    const uint64_t palette = 14 + uint64_t(infoSize);
    const uint32_t used = ReadLe32(data + 46);
    // The second condition places both entries before the pixels and so inside the data, because
    // offset is below size.
    const bool hasPalette = (bitCount <= 8 || used > 0) && palette + 8 <= offset;
    if (hasPalette) {
        const BYTE* p = data + palette;
        // A 1-bit file with black first (0 against 765) is inverted, so that set bits come to mean
        // black.
        if (p[0] + p[1] + p[2] < p[4] + p[5] + p[6]) Invert(&page);
    }
    // For 8-bit pages this undoes or completes the step above. With a black-to-white palette the
    // value 200 turns to 55 and back to 200; with white first it is inverted only here and ends as
    // 55.
    if (bitCount > 1) Invert(&page);
    *record = std::move(page);
    return IMAGE_OK;
}

std::unique_ptr<ImageShell> ImageLoadPages(const std::string& path, int* status)
{
    return LoadPages(path, status, false, false);
}

std::unique_ptr<ImageShell> ImageLoadPagesBilevel(const std::string& path, bool interactive, int* status)
{
    return LoadPages(path, status, true, interactive);
}

int ImageCountPages(const std::string& path, int& count)
{
    int status = 0;
    // Counting loads and thresholds the whole file, so a page that cannot be converted makes the
    // count fail.
    auto shell = ImageLoadPagesBilevel(path, false, &status);
    count = 0;
    // Tested before the null shell, which a compressed BMP yields too, so that it gets its own
    // code.
    if (status == IMAGE_STATUS_BMP_COMPRESSED) return IMAGE_COMPRESSED_BMP;
    if (!shell) return IMAGE_FAILED;
    count = ImageShellCount(shell.get());
    return IMAGE_OK;
}

void ImageFreePages(std::unique_ptr<ImageShell>& shell) { shell.reset(); }

int ImageShellCount(const ImageShell* shell) { return shell ? static_cast<int>(shell->records.size()) : 0; }

ImageRecord* ImageShellGet(const ImageShell* shell, int index)
{
    // The index is not checked: it must lie between 0 and ImageShellCount - 1. The shell keeps
    // ownership of the record.
    return const_cast<ImageRecord*>(&shell->records[static_cast<size_t>(index)]);
}

bool ImageFileOpensForReading(const std::string& path)
{
    struct stat st {};
    const int fd = OpenRegularFile(ToNativePath(path), st);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}
