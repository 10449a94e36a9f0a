// Writes the sample page images into a folder (the program's res/):
//   kantorel_make_sample_pages OUTPUT_FOLDER
// Exit code 0 when all were written.
#include "platform/gdi/Fonts.h"
#include "res/font/VelkanFont.h"
#include "tests/programs/samplepages/SamplePages.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    AddFontFolder(kantorel_font_paths::FontDir());
    int failures = 0;
    for (const sample_pages::Sample& sample : sample_pages::kSamples) {
        const std::string path = std::string(argv[1]) + "/" + sample.fileName;
        const auto pages = sample_pages::DrawSample(sample);
        if (pages.empty() || !sample_pages::WriteSample(path, pages, sample.form)) {
            std::fprintf(stderr, "%s: not written\n", path.c_str());
            ++failures;
        } else {
            std::printf("%s\n", path.c_str());
        }
    }
    return failures ? 1 : 0;
}
