// A score with slurs and a tie printed from the command line (/p): each curve reaches the PDF as
// one filled path, not as thousands of one-pixel strokes.
#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

using apptest::AppFixture;

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The inflated streams of a PDF file (those that are not deflated are left out).
std::vector<std::string> InflatedStreams(const std::string& pdf)
{
    std::vector<std::string> streams;
    for (size_t at = pdf.find("stream"); at != std::string::npos; at = pdf.find("stream", at + 6)) {
        if (at >= 3 && pdf.compare(at - 3, 3, "end") == 0) continue;
        size_t start = at + 6;
        if (pdf.compare(start, 2, "\r\n") == 0) start += 2;
        else if (start < pdf.size() && pdf[start] == '\n') ++start;
        else continue;
        const size_t end = pdf.find("endstream", start);
        if (end == std::string::npos) break;
        z_stream z{};
        if (inflateInit(&z) != Z_OK) continue;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pdf.data() + start));
        z.avail_in = static_cast<uInt>(end - start);
        std::string out;
        char buffer[65536];
        int status = Z_OK;
        while (status == Z_OK) {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            status = inflate(&z, Z_NO_FLUSH);
            out.append(buffer, sizeof buffer - z.avail_out);
        }
        inflateEnd(&z);
        if (status == Z_STREAM_END) streams.push_back(std::move(out));
    }
    return streams;
}

// How often each path operator appears in the page streams (streams that draw: those with a
// path-painting or text operator).
std::map<std::string, int> PathOperators(const std::string& pdf)
{
    std::map<std::string, int> count;
    for (const std::string& s : InflatedStreams(pdf)) {
        std::istringstream words(s);
        std::map<std::string, int> here;
        for (std::string w; words >> w;)
            if (w == "m" || w == "l" || w == "c" || w == "re" || w == "S" || w == "f" || w == "f*" || w == "B" || w == "BT") ++here[w];
        for (const auto& [op, n] : here) count[op] += n;
    }
    return count;
}

class AppPrintCurves : public AppFixture {};

TEST_F(AppPrintCurves, CurvesArePrintedAsFilledPaths)
{
    const std::string score = Path("data/arcs.qsn");
    fs::copy_file(fs::path(KANTOREL_TEST_DATA_DIR) / "app" / "slurs_and_tie.qsn", score);
    const std::string pdf = Path("data/arcs.pdf");
    Start({"/p", CString(score.c_str())});
    ASSERT_EQ(Finish(), 0);
    const std::string bytes = FileBytes(pdf);
    ASSERT_EQ(bytes.substr(0, 5), "%PDF-");

    // Three slurs and a tie: a few strokes and subpaths, where lines took thousands.
    std::map<std::string, int> ops = PathOperators(bytes);
    EXPECT_GT(ops["f"] + ops["f*"], 0);
    EXPECT_LT(ops["S"], 20) << "strokes";
    EXPECT_LT(ops["m"], 100) << "subpaths";
    EXPECT_LT(bytes.size(), 25000u);
}

}  // namespace
