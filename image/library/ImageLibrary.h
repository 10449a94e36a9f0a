// The image library: scanned pages read from BMP files (our reader) and multi-page TIFF files
// (libtiff), each kept as a device-independent bitmap in memory (header, palette and bottom-up
// rows in one block); conversion of grey and colour pages to black and white, rectangle copies,
// reduced copies for display, inversion. Functions answer a status (0 success, negative failure)
// or null; problems go through two replaceable handlers, whose defaults write to the program's
// log (standard error) and never end the process.
#pragma once

#include "platform/core/Types.h"
#include "platform/gdi/GdiTypes.h"

#include <cstdarg>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// Status codes.
constexpr int IMAGE_OK = 0;
constexpr int IMAGE_FAILED = -1;
constexpr int IMAGE_BAD_ARGUMENT = -4;
constexpr int IMAGE_NO_SUCH_PAGE = -2006;
constexpr int IMAGE_NOT_LOADED = -2010;
constexpr int IMAGE_COMPRESSED_BMP = -2040;
// What the BMP reader leaves in the load status.
constexpr int IMAGE_STATUS_BMP = 1024;
constexpr int IMAGE_STATUS_BMP_COMPRESSED = 1025;

// Image types: the code ImageCreate takes and ImageGetType answers.
constexpr int IMAGE_BILEVEL = 0;   // 1 bit, palette white / black: a set bit is black
constexpr int IMAGE_GREY = 1;      // 8 bits, grey palette
constexpr int IMAGE_RGB = 2;       // 24 bits
constexpr int IMAGE_PALETTE8 = 3;  // 8 bits, another palette
constexpr int IMAGE_GREY4 = 4;     // 4 bits
constexpr int IMAGE_RGBA = 6;      // 32 bits
constexpr int IMAGE_GREY16 = 7;    // 16 bits (grey and alpha)

// Largest pixel block of one page.
constexpr size_t kImageMaxBytes = size_t{512} << 20;

// One page. A value: the shell owns its records, a crop or reduction hands out a new one.
struct ImageRecord {
    std::unique_ptr<BYTE[]> block;  // header, palette, rows
    size_t blockSize = 0;
    int stride = 0;                 // bytes per row, a multiple of 4
    int tag = 0;
    double xOffset = 0;             // origin in the image this one was cut from
    double yOffset = 0;
    double angle = 0;               // radians, relative to that image

    BITMAPINFOHEADER* Header() const { return reinterpret_cast<BITMAPINFOHEADER*>(block.get()); }
    BYTE* Palette() const { return block ? block.get() + sizeof(BITMAPINFOHEADER) : nullptr; }
    BYTE* Bits() const;
    // Row r counted from the top (rows are stored bottom-up).
    BYTE* Row(int r) const;
    int Width() const { return block ? Header()->biWidth : 0; }
    int Height() const { return block ? Header()->biHeight : 0; }
};

// Pages of a file, in page order.
struct ImageShell {
    std::vector<ImageRecord> records;
};

// Diagnostics. The error handler gets (routine, format, arguments), the message handler (routine,
// level, format, arguments); a message is passed on when its level is not above the verbosity.
using ImageErrorHandler = void (*)(const char* routine, const char* format, va_list args);
using ImageMessageHandler = void (*)(const char* routine, int level, const char* format, va_list args);
ImageMessageHandler SetImageMessageHandler(ImageMessageHandler handler);
int SetImageVerbosity(int level);
void ReportError(const char* routine, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PrintMessage(const char* routine, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The threshold dialog, installed by the application; without one the interactive loader takes the
// automatic level.
class IThresholdPrompt {
public:
    virtual ~IThresholdPrompt() = default;
    // The level to use for a page whose automatic level is `proposed`.
    virtual int ShowThresholdDialog(int proposed) = 0;
};
void SetThresholdPrompt(IThresholdPrompt* prompt);

// Records.
std::unique_ptr<ImageRecord> ImageNew();
void ImageFree(std::unique_ptr<ImageRecord>& record);
int ImageCreate(ImageRecord* record, int height, int width, int type);
int ImageGetType(const ImageRecord* record);
void ImageGetSize(const ImageRecord* record, int& width, int& height);
BYTE* ImageGetBits(const ImageRecord* record);
BITMAPINFO* ImageGetHeader(const ImageRecord* record);
int ImageGetBitCount(const ImageRecord* record);
// Resolution in dots per inch, kept as dpi x 39 pixels per metre.
void ImageSetResolution(ImageRecord* record, int xDpi, int yDpi);
void ImageGetResolution(const ImageRecord* record, int& xDpi, int& yDpi);

// Rectangles: ImageExtract refuses one that does not lie within the image (-4); ImageCrop first
// cuts width and height back to the image's right and bottom edges.
int ImageExtract(ImageRecord* out, const ImageRecord* record, int x, int y, int width, int height);
std::unique_ptr<ImageRecord> ImageCrop(const ImageRecord* record, int x, int y, int width, int height);

// Conversions.
int Invert(ImageRecord* record);
int ImageInvert(ImageRecord* record);
int ImageThreshold(ImageRecord* out, const ImageRecord* grey, int threshold);
// Grey copy of a colour, grey+alpha or grey page (types 1, 2, 6, 7); -1 for other types.
int ImageToGrey(ImageRecord* out, const ImageRecord* record);
int ImageConvertToBilevel(ImageRecord* record, int threshold);
int ImageToBilevel(ImageRecord* record, int threshold);
// With `other`, takes its palette entries 0 and 1; else a 1-bit record whose set bits are more
// than half of its pixels is inverted (set bits stay the minority) and its palette is made white /
// black. Answers the header of the record.
BITMAPINFOHEADER* ImageNormalizePolarity(ImageRecord* record, const ImageRecord* other = nullptr);
double ImageSetFraction(const ImageRecord* record);
int ImageScaleToGrey(ImageRecord* out, const ImageRecord* record, int width, int height);
std::unique_ptr<ImageRecord> ImageReduce(const ImageRecord* record, int width, int height, int threshold);

// Thresholding.
void ImageHistogram(const ImageRecord* grey, double histogram[256]);
void ImageClassMeans(const double histogram[256], double low[256], double high[256]);
double ThresholdCorrelation(const double histogram[256], const double low[256], const double high[256], int level);
int ImageAutoThreshold(const ImageRecord* grey);

// Files.
// The file is a regular file that opens for reading (a pipe or a device would block or never end,
// and a folder is no image). Opened without waiting and checked on what was opened, so a pipe put in
// the file's place between a check and the open cannot block.
bool ImageFileOpensForReading(const std::string& path);
int BmpReader(const BYTE* data, size_t size, ImageRecord* record, int* status);
std::unique_ptr<ImageShell> ImageLoadPages(const std::string& path, int* status);
std::unique_ptr<ImageShell> ImageLoadPagesBilevel(const std::string& path, bool interactive, int* status);
int ImageCountPages(const std::string& path, int& count);
void ImageFreePages(std::unique_ptr<ImageShell>& shell);
int ImageShellCount(const ImageShell* shell);
ImageRecord* ImageShellGet(const ImageShell* shell, int index);
int PutInShell(ImageShell* shell, ImageRecord&& record);
