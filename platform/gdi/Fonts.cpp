#include "platform/gdi/Fonts.h"
#include "platform/gdi/FontFaces.h"

#include "platform/core/CodePage.h"
#include "platform/core/Resources.h"
#include "platform/gdi/GdiInternal.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <unordered_set>

namespace fs = std::filesystem;

namespace gdi {

// A font file opened twice: one face for our measuring, one for cairo's drawing, so the two never
// share the state of one FreeType face.
struct FontFile {
    FT_Face measure = nullptr;
    FT_Face draw = nullptr;
    cairo_font_face_t* cairoFace = nullptr;
    int upem = 2048;
    int winAscent = 0, winDescent = 0;
    int avgWidth = 0;
    int underlinePosition = 0, underlineThickness = 0;
    int strikeoutPosition = 0, strikeoutSize = 0;
    FT_CharMap symbolMap = nullptr;
    FT_CharMap unicodeMap = nullptr;
    bool symbolCodePage = false;
    std::string family;
    std::mutex mutex;  // guards the measuring face

    // Every scaled font of this face that text is drawn with keeps one reference here for the life
    // of the process. A font is shared between threads (a print job's writer thread replays the
    // drawing thread's pages with the same fonts, and cairo hands out one font per face, matrix and
    // options process-wide), and cairo 1.16 is not safe against a font dropping to no references on
    // one thread while another thread looks it up again and measures with it: its destroy checks
    // the font's glyph cache after the count has reached zero and before it takes the font map's
    // lock, and aborts on the other thread's frozen cache. A font kept here never reaches zero.
    std::unordered_set<cairo_scaled_font_t*> kept;
    std::mutex keptMutex;

    void Keep(cairo_scaled_font_t* font)
    {
        if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) return;
        std::lock_guard<std::mutex> lock(keptMutex);
        if (kept.insert(font).second) cairo_scaled_font_reference(font);
    }
};

namespace {

// The largest em, cell or character width in pixels that a font is realised with.
constexpr LONG kMaxFontPixels = 16384;

std::mutex g_fontMutex;  // guards everything below
FT_Library g_ft = nullptr;
std::map<std::string, std::shared_ptr<FontFile>> g_files;           // "path#index"
std::map<std::string, std::shared_ptr<RealizedFont>> g_realized;    // LOGFONT key
bool g_programFoldersAdded = false;
std::string g_firstProgramFolder;

std::string Lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Windows face names and the faces that stand in for them.
std::string SubstituteFace(const std::string& face)
{
    static const std::map<std::string, std::string> kSubstitutes = {
        {"", "Liberation Sans"},
        {"arial", "Liberation Sans"},
        {"helvetica", "Liberation Sans"},
        {"ms sans serif", "Liberation Sans"},
        {"ms shell dlg", "Liberation Sans"},
        {"ms shell dlg 2", "Liberation Sans"},
        {"system", "Liberation Sans"},
        {"tahoma", "Liberation Sans"},
        {"times new roman", "Liberation Serif"},
        {"times", "Liberation Serif"},
        {"ms serif", "Liberation Serif"},
        {"courier new", "Liberation Mono"},
        {"courier", "Liberation Mono"},
    };
    const auto it = kSubstitutes.find(Lower(face));
    return it != kSubstitutes.end() ? it->second : face;
}

// Our own fontconfig configuration, released at exit (the library's default one never is).
struct ConfigHolder {
    FcConfig* config = nullptr;
    ~ConfigHolder()
    {
        if (config) FcConfigDestroy(config);
    }
};
ConfigHolder g_config;

FcConfig* Config()
{
    if (!g_config.config) g_config.config = FcInitLoadConfigAndFonts();
    return g_config.config;
}

FT_Library Library()
{
    if (!g_ft && FT_Init_FreeType(&g_ft) != 0) g_ft = nullptr;
    return g_ft;
}

void AddProgramFoldersLocked();

std::shared_ptr<FontFile> OpenFile(const std::string& path, int index)
{
    const std::string key = path + "#" + std::to_string(index);
    if (auto it = g_files.find(key); it != g_files.end()) return it->second;
    FT_Library lib = Library();
    if (!lib) return nullptr;
    auto file = std::make_shared<FontFile>();
    if (FT_New_Face(lib, path.c_str(), index, &file->measure) != 0) return nullptr;
    if (FT_New_Face(lib, path.c_str(), index, &file->draw) != 0) {
        FT_Done_Face(file->measure);
        return nullptr;
    }
    FT_Face f = file->measure;
    file->upem = f->units_per_EM > 0 ? f->units_per_EM : 2048;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        file->winAscent = os2->usWinAscent;
        file->winDescent = os2->usWinDescent;
    } else {
        file->winAscent = std::max<int>(f->ascender, 0);
        file->winDescent = std::max<int>(-f->descender, 0);
        if (file->winAscent + file->winDescent <= 0) {
            file->winAscent = file->upem * 4 / 5;
            file->winDescent = file->upem / 5;
        }
    }
    if (os2 && os2->version != 0xFFFF) {
        file->avgWidth = os2->xAvgCharWidth;
        file->symbolCodePage = (os2->ulCodePageRange1 & 0x80000000u) != 0;
        file->strikeoutPosition = os2->yStrikeoutPosition;
        file->strikeoutSize = os2->yStrikeoutSize;
    }
    if (file->strikeoutSize <= 0) {
        file->strikeoutPosition = file->upem * 3 / 10;
        file->strikeoutSize = std::max(1, file->upem / 20);
    }
    file->underlinePosition = f->underline_position;
    file->underlineThickness = f->underline_thickness;
    for (int i = 0; i < f->num_charmaps; ++i) {
        FT_CharMap cm = f->charmaps[i];
        if (cm->encoding == FT_ENCODING_MS_SYMBOL && !file->symbolMap) file->symbolMap = cm;
        if (cm->encoding == FT_ENCODING_UNICODE && !file->unicodeMap) file->unicodeMap = cm;
    }
    if (file->avgWidth <= 0) {
        FT_UInt x = 0;
        if (file->unicodeMap && FT_Set_Charmap(f, file->unicodeMap) == 0) x = FT_Get_Char_Index(f, 'x');
        if (x && FT_Load_Glyph(f, x, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0)
            file->avgWidth = static_cast<int>(f->glyph->metrics.horiAdvance);
        else
            file->avgWidth = file->upem / 2;
    }
    file->family = f->family_name ? f->family_name : "";
    file->cairoFace = cairo_ft_font_face_create_for_ft_face(file->draw, FT_LOAD_NO_HINTING);
    // A PDF writer makes a font of the face at the identity matrix, unhinted, for the outlines it
    // embeds (on its writer thread; it drops it when the file is finished). Kept like the drawing
    // fonts, so that one print job finishing never drops it while another job's writer makes it.
    cairo_font_options_t* outlineOptions = cairo_font_options_create();
    cairo_font_options_set_hint_style(outlineOptions, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(outlineOptions, CAIRO_HINT_METRICS_OFF);
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    cairo_scaled_font_t* outlines = cairo_scaled_font_create(file->cairoFace, &identity, &identity, outlineOptions);
    file->Keep(outlines);
    cairo_scaled_font_destroy(outlines);
    cairo_font_options_destroy(outlineOptions);
    g_files[key] = file;
    return file;
}

struct Match {
    std::string path;
    int index = 0;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    bool exact = false;
};

Match FindFace(const std::string& face, LONG weight, bool italic)
{
    Match m;
    const std::string family = SubstituteFace(face);
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(weight <= 0 ? 400 : std::min<LONG>(weight, 1000)));
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(Config(), pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(Config(), pat, &result);
    if (found) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file) m.path = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(found, FC_INDEX, 0, &m.index);
        FcPatternGetInteger(found, FC_WEIGHT, 0, &m.weight);
        FcPatternGetInteger(found, FC_SLANT, 0, &m.slant);
        FcChar8* fam = nullptr;
        for (int i = 0; FcPatternGetString(found, FC_FAMILY, i, &fam) == FcResultMatch; ++i) {
            if (fam && Lower(reinterpret_cast<const char*>(fam)) == Lower(family)) m.exact = true;
        }
        FcPatternDestroy(found);
    }
    FcPatternDestroy(pat);
    return m;
}

std::string FontKey(const LOGFONT& lf)
{
    std::string face(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    return Lower(face) + "|" + std::to_string(lf.lfHeight) + "|" + std::to_string(lf.lfWidth) + "|" +
           std::to_string(lf.lfWeight) + "|" + std::to_string(lf.lfItalic ? 1 : 0) + "|" +
           std::to_string(lf.lfUnderline ? 1 : 0) + "|" + std::to_string(lf.lfStrikeOut ? 1 : 0) + "|" +
           std::to_string(lf.lfCharSet);
}

void AddProgramFoldersLocked()
{
    if (g_programFoldersAdded) return;
    g_programFoldersAdded = true;
    for (const std::string& dir : GetProgramFontFolders()) {
        if (FcConfigAppFontAddDir(Config(), reinterpret_cast<const FcChar8*>(dir.c_str())) &&
            g_firstProgramFolder.empty())
            g_firstProgramFolder = dir;
    }
}

}  // namespace

std::shared_ptr<RealizedFont> RealizeFont(const LOGFONT& lf)
{
    std::lock_guard<std::mutex> lock(g_fontMutex);
    AddProgramFoldersLocked();
    const std::string key = FontKey(lf);
    if (auto it = g_realized.find(key); it != g_realized.end()) return it->second;

    auto rf = std::make_shared<RealizedFont>();
    const std::string face(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    const bool wantBold = lf.lfWeight >= 600;
    const Match m = FindFace(face, lf.lfWeight, lf.lfItalic != 0);
    if (!m.path.empty()) rf->file = OpenFile(m.path, m.index);
    rf->path = m.path;
    rf->exactFace = m.exact;
    rf->weight = lf.lfWeight <= 0 ? FW_NORMAL : lf.lfWeight;
    rf->italic = lf.lfItalic ? 1 : 0;
    rf->underline = lf.lfUnderline ? 1 : 0;
    rf->strikeOut = lf.lfStrikeOut ? 1 : 0;
    rf->charSet = lf.lfCharSet;

    const FontFile* file = rf->file.get();
    const int upem = file ? file->upem : 1000;
    const int winA = file ? file->winAscent : 800;
    const int winD = file ? file->winDescent : 200;
    // Sizes are bounded (only corrupt settings ask for more): the rasteriser cannot draw larger
    // glyphs, and the metrics below stay far from the int range.
    const LONG height = lf.lfHeight == 0 ? 16 : std::clamp<LONG>(lf.lfHeight, -kMaxFontPixels, kMaxFontPixels);
    if (height > 0) {
        rf->emY = std::min(static_cast<double>(height) * upem / (winA + winD), static_cast<double>(kMaxFontPixels));
        rf->ascent = static_cast<int>(std::lround(winA * rf->emY / upem));
        rf->descent = height - rf->ascent;
    } else {
        rf->emY = -static_cast<double>(height);
        rf->ascent = static_cast<int>(std::lround(winA * rf->emY / upem));
        rf->descent = static_cast<int>(std::lround(winD * rf->emY / upem));
    }
    rf->internalLeading = std::max(0, rf->ascent + rf->descent - static_cast<int>(std::lround(rf->emY)));
    const int avgUnits = file ? file->avgWidth : upem / 2;
    rf->emX = rf->emY;
    if (lf.lfWidth > 0 && avgUnits > 0) rf->emX = static_cast<double>(lf.lfWidth) * upem / avgUnits;
    rf->emX = std::min(rf->emX, static_cast<double>(kMaxFontPixels));
    rf->avgCharWidth = static_cast<int>(std::lround(avgUnits * rf->emX / upem));
    if (file) {
        rf->family = file->family;
        rf->symbol = file->symbolMap != nullptr || file->symbolCodePage || lf.lfCharSet == SYMBOL_CHARSET;
        rf->maxCharWidth = static_cast<int>(std::lround(rf->file->measure->max_advance_width * rf->emX / upem));
        rf->underlinePos = static_cast<int>(std::lround(-file->underlinePosition * rf->emY / upem));
        rf->underlineThickness = std::max(1, static_cast<int>(std::lround(file->underlineThickness * rf->emY / upem)));
        rf->strikeoutPos = static_cast<int>(std::lround(file->strikeoutPosition * rf->emY / upem));
        rf->strikeoutThickness = std::max(1, static_cast<int>(std::lround(file->strikeoutSize * rf->emY / upem)));
        rf->synthBold = wantBold && m.weight < FC_WEIGHT_DEMIBOLD;
        if (lf.lfItalic && m.slant == FC_SLANT_ROMAN) rf->skew = 0.2;
    } else {
        rf->symbol = lf.lfCharSet == SYMBOL_CHARSET;
    }
    g_realized[key] = rf;
    return rf;
}

const GlyphInfo& RealizedFont::Glyph(unsigned char code)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_glyphs[code]) return *m_glyphs[code];
    GlyphInfo g;
    if (file) {
        std::lock_guard<std::mutex> fileLock(file->mutex);
        FT_Face f = file->measure;
        auto lookup = [&](FT_CharMap map, FT_ULong c) -> FT_UInt {
            if (!map || FT_Set_Charmap(f, map) != 0) return 0;
            return FT_Get_Char_Index(f, c);
        };
        FT_UInt idx = 0;
        if (symbol) {
            idx = lookup(file->symbolMap, 0xF000u + code);
            if (!idx) idx = lookup(file->symbolMap, code);
            if (!idx) idx = lookup(file->unicodeMap, code);
            if (!idx) idx = lookup(file->unicodeMap, 0xF000u + code);
        } else {
            idx = lookup(file->unicodeMap, Cp1252ToUnicode(code));
            if (!idx) idx = lookup(file->unicodeMap, code);
            if (!idx) idx = lookup(file->unicodeMap, 0xF000u + code);
            if (!idx) idx = lookup(file->symbolMap, 0xF000u + code);
        }
        // A character the font lacks is drawn and measured as its missing-glyph box (glyph 0).
        g.index = idx;
        if (FT_Load_Glyph(f, idx, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
            const double sx = emX / file->upem, sy = emY / file->upem;
            g.advance = static_cast<int>(std::lround(f->glyph->metrics.horiAdvance * sx));
            if (f->glyph->format == FT_GLYPH_FORMAT_OUTLINE && f->glyph->outline.n_points > 0) {
                FT_BBox box;
                FT_Outline_Get_BBox(&f->glyph->outline, &box);
                const double yMin = box.yMin * sy, yMax = box.yMax * sy;
                double xMin = box.xMin * sx + skew * (skew > 0 ? yMin : yMax);
                double xMax = box.xMax * sx + skew * (skew > 0 ? yMax : yMin);
                double grow = synthBold ? emY / 64.0 : 0.0;
                g.left = static_cast<int>(std::floor(xMin - grow + 1e-6));
                g.right = static_cast<int>(std::ceil(xMax + grow - 1e-6));
                g.top = static_cast<int>(std::ceil(yMax + grow - 1e-6));
                g.bottom = static_cast<int>(std::floor(yMin - grow + 1e-6));
                g.empty = g.right <= g.left || g.top <= g.bottom;
            }
        }
    }
    m_glyphs[code] = g;
    return *m_glyphs[code];
}

cairo_font_face_t* RealizedFont::CairoFace() const { return file ? file->cairoFace : nullptr; }

void RealizedFont::ShowGlyphs(cairo_t* cr, const cairo_glyph_t* glyphs, int count) const
{
    if (synthBold) {
        cairo_glyph_path(cr, glyphs, count);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, emY / 32.0);
        cairo_stroke(cr);
    } else {
        cairo_show_glyphs(cr, glyphs, count);
    }
}

cairo_scaled_font_t* RealizedFont::Apply(cairo_t* cr) const
{
    if (!file) return nullptr;
    cairo_set_font_face(cr, file->cairoFace);
    cairo_matrix_t mtx;
    cairo_matrix_init(&mtx, emX, 0, -skew * emY, emY, 0, 0);
    cairo_set_font_matrix(cr, &mtx);
    // Unhinted outlines, so that the drawn ink matches the measured black boxes.
    struct Options {
        cairo_font_options_t* options = cairo_font_options_create();
        Options()
        {
            cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
            cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
            cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        }
        ~Options() { cairo_font_options_destroy(options); }
    };
    static const Options kOptions;
    cairo_set_font_options(cr, kOptions.options);
    // The font the context draws with (made here, for the context's matrix and its target's
    // options), kept for good (see FontFile::kept).
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
    // A kept font is never freed, so its address names it for good.
    if (m_keptFont.load(std::memory_order_acquire) != font) {
        file->Keep(font);
        m_keptFont.store(font, std::memory_order_release);
    }
    return font;
}

RealizedFont& FontData::Get()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!realized) realized = RealizeFont(lf);
    return *realized;
}

}  // namespace gdi

using namespace gdi;

bool AddFontFolder(const std::string& path)
{
    std::error_code ec;
    if (!fs::is_directory(path, ec)) return false;
    std::lock_guard<std::mutex> lock(g_fontMutex);
    if (!FcConfigAppFontAddDir(Config(), reinterpret_cast<const FcChar8*>(path.c_str()))) return false;
    g_realized.clear();  // a face may now resolve to a newly added file
    return true;
}

std::vector<std::string> GetProgramFontFolders()
{
    std::vector<std::string> out;
    std::error_code ec;
    auto add = [&](const fs::path& p) {
        if (!fs::is_directory(p, ec)) return;
        const std::string s = fs::weakly_canonical(p, ec).string();
        if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    };
    if (const char* env = std::getenv("KANTOREL_FONT_DIR"); env && *env) add(env);
    const fs::path exe = GetExecutableDir();
    add(exe / "fonts");
    add(exe / ".." / "fonts");
    add(exe / ".." / "share" / "kantorel4" / "fonts");
    add(fs::path(GetResourceDir()) / "fonts");
    return out;
}

std::string AddProgramFontFolders()
{
    std::lock_guard<std::mutex> lock(g_fontMutex);
    AddProgramFoldersLocked();
    return g_firstProgramFolder;
}

ResolvedFontInfo ResolveFont(const LOGFONT& logFont)
{
    const auto rf = RealizeFont(logFont);
    ResolvedFontInfo info;
    info.file = rf->path;
    info.family = rf->family;
    info.symbol = rf->symbol;
    info.exactFace = rf->exactFace;
    return info;
}

// The faces of the font dialogs, from our own configuration (see FontFaces.h).
std::vector<std::string> GetFontFaceNames()
{
    AddProgramFontFolders();
    std::set<std::string> names;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_SCALABLE, nullptr);
    FcFontSet* set = nullptr;
    if (pattern && objects) {
        // The configuration is ours to guard: another thread may be adding a folder to it.
        std::lock_guard<std::mutex> lock(g_fontMutex);
        set = FcFontList(Config(), pattern, objects);
    }
    for (int i = 0; set && i < set->nfont; ++i) {
        FcBool scalable = FcFalse;
        if (FcPatternGetBool(set->fonts[i], FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable)
            continue;
        FcChar8* family = nullptr;
        // A family with several names lists its first (usually the English one).
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family && *family)
            names.insert(reinterpret_cast<const char*>(family));
    }
    if (set)
        FcFontSetDestroy(set);
    if (objects)
        FcObjectSetDestroy(objects);
    if (pattern)
        FcPatternDestroy(pattern);
    const std::pair<const char*, const char*> standIns[] = {
        {"Arial", "Liberation Sans"}, {"Times New Roman", "Liberation Serif"}, {"Courier New", "Liberation Mono"}};
    for (const auto& [windowsName, standIn] : standIns)
        if (names.count(standIn))
            names.insert(windowsName);
    std::vector<std::string> out(names.begin(), names.end());
    std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
    return out;
}
