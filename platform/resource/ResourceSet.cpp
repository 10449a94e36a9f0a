/*
 * Reads the .ui text files of a folder into dialog, menu, accelerator, toolbar and image resources
 * and looks them up by id or name. LoadFolder passes each file to Parse, where a CResourceParser
 * splits it into lines and tokens and hands each line to the handler of the open block. A block is
 * built in the parser and enters the set in EndBlock if no line of it failed; an image is a single
 * line and enters at once. Problems are collected in m_errors with file and line while reading
 * goes on. Names share one table, so a name has one id throughout the set.
 */
#include "platform/resource/ResourceSet.h"

#include "platform/core/CodePage.h"
#include "platform/core/Resources.h"
#include "platform/resource/StyleNames.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------------
// Lookups

const CControlTemplate* CDialogTemplate::FindControl(int controlId) const
{
    // The first match wins. Id -1 may occur several times in a dialog, so searching for it finds
    // the first such control.
    for (const CControlTemplate& c : controls)
        if (c.id == controlId) return &c;
    return nullptr;
}

namespace {

template <class T, class Map, class Key> const T* FindById(const Map& map, const Key& id)
{
    const auto it = map.find(id);
    return it == map.end() ? nullptr : it->second.get();
}

// The name maps hold plain pointers to objects that the id maps own, so an entry here must not
// outlive its counterpart there.
template <class T, class Map, class Key> const T* FindByName(const Map& map, const Key& name)
{
    const auto it = map.find(name);
    return it == map.end() ? nullptr : it->second;
}

}  // namespace

const CDialogTemplate* CResourceSet::FindDialog(UINT id) const { return FindById<CDialogTemplate>(m_dialogs.byId, id); }
const CDialogTemplate* CResourceSet::FindDialog(const std::string& name) const
{
    return FindByName<CDialogTemplate>(m_dialogs.byName, name);
}
const CMenuTemplate* CResourceSet::FindMenu(UINT id) const { return FindById<CMenuTemplate>(m_menus.byId, id); }
const CMenuTemplate* CResourceSet::FindMenu(const std::string& name) const
{
    return FindByName<CMenuTemplate>(m_menus.byName, name);
}
const CAcceleratorTable* CResourceSet::FindAccelerators(UINT id) const
{
    return FindById<CAcceleratorTable>(m_accels.byId, id);
}
const CAcceleratorTable* CResourceSet::FindAccelerators(const std::string& name) const
{
    return FindByName<CAcceleratorTable>(m_accels.byName, name);
}
const CToolBarTemplate* CResourceSet::FindToolBar(UINT id) const
{
    return FindById<CToolBarTemplate>(m_toolbars.byId, id);
}

const CImageResource* CResourceSet::FindImage(ImageKind kind, UINT id) const
{
    return FindById<CImageResource>(m_images, std::make_pair(static_cast<int>(kind), id));
}
const CImageResource* CResourceSet::FindImage(ImageKind kind, const std::string& name) const
{
    return FindByName<CImageResource>(m_imagesByName, std::make_pair(static_cast<int>(kind), name));
}

// Answers from the names of resources, controls and commands alike. An unknown name gives nullopt,
// which differs from a name that means 0.
std::optional<int> CResourceSet::FindId(const std::string& name) const
{
    const auto it = m_names.find(name);
    if (it == m_names.end()) return std::nullopt;
    return it->second;
}

// ---------------------------------------------------------------------------------------------------
// The process-wide set

namespace {

std::mutex g_instanceLock;
std::unique_ptr<CResourceSet> g_instance;

}  // namespace

// Loads the default folder on first use, with the lock held so that two threads cannot both load
// it. If that folder cannot be read, the empty set stays in place, its lookups find nothing, and
// later calls do not try again.
const CResourceSet& CResourceSet::Instance()
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    if (!g_instance) {
        g_instance = std::make_unique<CResourceSet>();
        g_instance->LoadFolder(GetResourceDir() + "/ui");
    }
    return *g_instance;
}

// Loads into a new set before taking the lock, so a failed load leaves the current set as it was.
// On success the former set is destroyed; references and resource pointers taken from it must not
// be used afterwards.
bool CResourceSet::LoadInstanceFrom(const std::string& folder)
{
    auto set = std::make_unique<CResourceSet>();
    if (!set->LoadFolder(folder)) return false;
    std::lock_guard<std::mutex> lock(g_instanceLock);
    g_instance = std::move(set);
    return true;
}

// Compares the folder text exactly as LoadFolder received it, so "ui" and "ui/" count as
// different.
bool CResourceSet::InstanceReadFrom(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_instanceLock);
    return g_instance && g_instance->m_folder == folder;
}

// False means that the folder could not be listed and no file was read. Errors inside files do not
// change the result; they go to m_errors and the other resources are kept.
bool CResourceSet::LoadFolder(const std::string& folder)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return false;
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (e.is_regular_file(ec) && e.path().extension() == ".ui") files.push_back(e.path());
    }
    if (ec) return false;
    // The order of a directory listing is not defined. Sorting fixes which of two resources with
    // the same id is kept, the one read first, and which files fall beyond the limit.
    std::sort(files.begin(), files.end());
    if (files.size() > kMaxFiles) {
        m_errors.push_back(folder + ": more than " + std::to_string(kMaxFiles) + " resource files");
        files.resize(kMaxFiles);
    }
    // Set before the first Parse, because Image resolves picture files against it.
    m_folder = folder;
    for (const fs::path& f : files) {
        const std::string name = f.filename().string();
        const auto size = fs::file_size(f, ec);
        if (ec || size > kMaxFileBytes) {
            m_errors.push_back(name + ":1: " + (ec ? "cannot be read" : "file larger than 1 MiB"));
            continue;
        }
        std::ifstream in(f, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        Parse(content.str(), name);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// The reader

namespace {

// A piece of a line. The quoted flag keeps a text such as "end" from being taken for the keyword,
// and lets an empty text count as a token.
struct Token {
    std::string text;
    bool quoted = false;
    bool glued = false;  // no blank between this token and the one before
};

// A carriage return counts as blank, so files with CR LF line ends read the same as files with LF.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

bool IsName(const std::string& s)
{
    if (s.empty() || !IsNameStart(s[0])) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); });
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Splits a line into words, quoted texts (escapes \n \t \r \\ \" \xHH resolved, UTF-8 turned into
// Windows-1252) and '|' signs. A '#' outside quotes at the start of a token ends the line.
bool Tokenize(const std::string& line, std::vector<Token>& tokens, std::string& error)
{
    size_t i = 0;
    bool blankBefore = true;
    while (i < line.size()) {
        const char c = line[i];
        if (IsBlank(c)) {
            blankBefore = true;
            ++i;
            continue;
        }
        if (c == '#') break;
        Token t;
        // In Alt+"x" the word ends at the quote, so the text is glued to it; AccelLine needs this
        // to tell it from Alt+ "x".
        t.glued = !blankBefore && !tokens.empty();
        blankBefore = false;
        if (c == '|') {
            t.text = "|";
            ++i;
        } else if (c == '"') {
            t.quoted = true;
            ++i;
            // UTF-8 bytes gathered since the last conversion. They are converted as a run, since a
            // character of several bytes cannot be converted byte by byte.
            std::string utf8Run;
            auto flush = [&] {
                t.text += Utf8ToCp1252(utf8Run);
                utf8Run.clear();
            };
            bool closed = false;
            while (i < line.size()) {
                const char q = line[i++];
                if (q == '"') {
                    closed = true;
                    break;
                }
                if (q != '\\') {
                    utf8Run += q;
                    continue;
                }
                const char e = i < line.size() ? line[i++] : '\0';
                switch (e) {
                case 'n': utf8Run += '\n'; break;
                case 't': utf8Run += '\t'; break;
                case 'r': utf8Run += '\r'; break;
                case '\\': utf8Run += '\\'; break;
                case '"': utf8Run += '"'; break;
                case 'x': {
                    const int hi = i < line.size() ? HexValue(line[i]) : -1;
                    const int lo = i + 1 < line.size() ? HexValue(line[i + 1]) : -1;
                    if (hi < 0 || lo < 0) {
                        error = "\\x needs two hexadecimal digits";
                        return false;
                    }
                    // The escaped byte is already Windows-1252 and must not pass through the UTF-8
                    // conversion, so the run before it is converted first to keep the order. \xE9
                    // gives 14 * 16 + 9 = 233.
                    flush();
                    t.text += static_cast<char>(hi * 16 + lo);
                    i += 2;
                    break;
                }
                default: error = "unknown escape in text"; return false;
                }
            }
            if (!closed) {
                error = "text without closing quote";
                return false;
            }
            flush();
        } else {
            const size_t start = i;
            while (i < line.size() && !IsBlank(line[i]) && line[i] != '"' && line[i] != '|') ++i;
            t.text = line.substr(start, i - start);
        }
        tokens.push_back(std::move(t));
    }
    return true;
}

// A decimal number (optionally negative) or 0x hexadecimal, within [lo, hi].
bool ParseNumber(const Token& t, long long lo, long long hi, long long& out)
{
    if (t.quoted || t.text.empty()) return false;
    const char* first = t.text.data();
    const char* last = first + t.text.size();
    long long v = 0;
    std::from_chars_result r{};
    // Hexadecimal is read unsigned so that the full range of 32-bit style values fits. A minus
    // sign before 0x is refused, because the decimal branch stops at the x.
    if (t.text.size() > 2 && t.text[0] == '0' && (t.text[1] == 'x' || t.text[1] == 'X')) {
        unsigned long long u = 0;
        r = std::from_chars(first + 2, last, u, 16);
        if (r.ec != std::errc() || u > 0xFFFFFFFFull) return false;
        v = static_cast<long long>(u);
    } else {
        r = std::from_chars(first, last, v, 10);
        if (r.ec != std::errc()) return false;
    }
    if (r.ptr != last || v < lo || v > hi) return false;
    out = v;
    return true;
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; });
    return s;
}

}  // namespace

// Reads one source into the set, a line at a time. A handler that fails calls Error, which marks
// the block as failed; the following lines are still read so that their errors are reported too,
// and EndBlock then drops the block. Use a new object for each source, since the line number and
// error count are not reset.
class CResourceParser {
public:
    CResourceParser(CResourceSet& set, const std::string& sourceName) : m_set(set), m_source(sourceName) {}

    void Run(const std::string& content);

private:
    enum class Block { None, Dialog, Menu, Accelerators, ToolBar };
    // A name met in the current resource. It goes into the set only when the whole resource is
    // accepted, and its line is kept for the message about a conflict.
    struct PendingName {
        std::string name;
        int id;
        int line;
    };

    using Tokens = std::vector<Token>;

    void Line(const Tokens& t);
    void TopLevel(const Tokens& t);
    void DialogLine(const Tokens& t);
    void MenuLine(const Tokens& t);
    void AccelLine(const Tokens& t);
    void ToolBarLine(const Tokens& t);
    void StartBlock(Block b);
    void EndBlock();
    void Image(const Tokens& t, ImageKind kind);

    void Error(const std::string& message);
    std::string Where(int line) const { return m_source + ":" + std::to_string(line); }
    void Name(const std::string& name, int id) { m_pendingNames.push_back({name, id, m_line}); }
    bool CommitNames();

    // Helpers that report their own error and answer false.
    bool Number(const Tokens& t, size_t i, long long lo, long long hi, long long& out, const char* what);
    // Header, Styles and OptionalName move i past what they read; Number, Text and Rect take it by
    // value and leave the advance to the caller.
    bool Header(const Tokens& t, size_t& i, UINT& id, std::string& name);
    bool Text(const Tokens& t, size_t i, CString& out, const char* what);
    bool Rect(const Tokens& t, size_t i, CRect& out);
    bool Styles(const Tokens& t, size_t& i, DWORD& bits, const std::string& stop);
    bool OptionalName(const Tokens& t, size_t& i, std::string& name);

    CResourceSet& m_set;
    std::string m_source;
    int m_line = 0;
    size_t m_errorCount = 0;

    Block m_block = Block::None;
    int m_blockLine = 0;
    bool m_blockFailed = false;
    int m_skipDepth = 0;  // > 0: inside a popup (or block) that is only scanned for its end
    std::vector<PendingName> m_pendingNames;
    // At most one of the four templates exists at a time, matching m_block. All are null while a
    // block with a bad first line is skipped.
    std::unique_ptr<CDialogTemplate> m_dialog;
    std::unique_ptr<CMenuTemplate> m_menu;
    std::vector<CMenuItemTemplate> m_popups;  // the open popups, innermost last
    std::unique_ptr<CAcceleratorTable> m_accel;
    std::unique_ptr<CToolBarTemplate> m_toolbar;
};

void CResourceParser::Error(const std::string& message)
{
    m_set.m_errors.push_back(Where(m_line) + ": " + message);
    m_blockFailed = true;
    ++m_errorCount;
}

void CResourceParser::Run(const std::string& content)
{
    size_t pos = 0;
    // A UTF-8 byte order mark is skipped.
    if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
    // After a final line feed pos equals the size, so one more, empty line is counted. It yields
    // no tokens, but a missing end is reported there.
    while (pos <= content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string::npos) end = content.size();
        ++m_line;
        Tokens tokens;
        std::string error;
        if (end - pos > CResourceSet::kMaxLineBytes) {
            Error("line longer than " + std::to_string(CResourceSet::kMaxLineBytes) + " bytes");
        } else if (!Tokenize(content.substr(pos, end - pos), tokens, error)) {
            Error(error);
        } else if (!tokens.empty()) {
            Line(tokens);
        }
        pos = end + 1;
        // Resources finished before this point stay in the set; the open block is lost, since
        // nothing calls EndBlock for it.
        if (m_errorCount > CResourceSet::kMaxErrorsPerFile) {
            m_set.m_errors.push_back(Where(m_line) + ": too many errors; the rest of the file is not read");
            m_block = Block::None;
            return;
        }
    }
    // The text ended inside a block. The half-built resource is dropped directly, without
    // EndBlock, so none of its names reach the set.
    if (m_block != Block::None) {
        Error("missing end of the block begun at line " + std::to_string(m_blockLine));
        m_block = Block::None;
        m_dialog.reset();
        m_menu.reset();
        m_accel.reset();
        m_toolbar.reset();
        m_popups.clear();
    }
}

void CResourceParser::Line(const Tokens& t)
{
    const std::string& kw = t[0].quoted ? std::string() : t[0].text;
    const bool startsBlock = kw == "dialog" || kw == "menu" || kw == "accelerators" || kw == "bitmap" ||
                             kw == "icon" || kw == "cursor" || kw == "toolbar";
    if (m_block != Block::None && startsBlock) {
        // A block left open: report it where the next one starts and drop it.
        Error("missing end of the block begun at line " + std::to_string(m_blockLine));
        // The skip state and the open popups belong to the dropped block and must not swallow
        // lines of the next one. Error has marked the block as failed, so EndBlock adds nothing.
        m_skipDepth = 0;
        m_popups.clear();
        EndBlock();
    }
    if (m_block == Block::None) {
        TopLevel(t);
        return;
    }
    // Only the nesting is followed here. Popups are the one construct inside a block with an end
    // of its own, so just these raise the depth.
    if (m_skipDepth > 0) {
        if (kw == "popup" && m_block == Block::Menu) ++m_skipDepth;
        // At depth 0 two cases part. With a template open, only a popup beyond a limit was skipped
        // and its menu goes on; with none, the first line of the block had failed and this end
        // closes the whole block. A skipped popup that holds another one takes the depth through
        // 1, 2, 1, 0.
        if (kw == "end" && --m_skipDepth == 0 && m_dialog == nullptr && m_menu == nullptr && m_accel == nullptr &&
            m_toolbar == nullptr)
            EndBlock();
        return;
    }
    switch (m_block) {
    case Block::Dialog: DialogLine(t); break;
    case Block::Menu: MenuLine(t); break;
    case Block::Accelerators: AccelLine(t); break;
    case Block::ToolBar: ToolBarLine(t); break;
    case Block::None: break;
    }
}

// Must run before Header, because it clears the failure mark that Header's errors set and the
// pending names that Header adds to.
void CResourceParser::StartBlock(Block b)
{
    m_block = b;
    m_blockLine = m_line;
    m_blockFailed = false;
    m_pendingNames.clear();
}

// Handles a line outside any block. The first line of a block either creates its template and
// returns, or falls through to m_skipDepth = 1, so that the lines of a resource with a bad header
// are passed over instead of each being reported.
void CResourceParser::TopLevel(const Tokens& t)
{
    const std::string& kw = t[0].quoted ? std::string() : t[0].text;
    m_blockFailed = false;
    m_pendingNames.clear();
    size_t i = 1;
    UINT id = 0;
    std::string name;
    if (kw == "dialog") {
        StartBlock(Block::Dialog);
        auto d = std::make_unique<CDialogTemplate>();
        d->style = FindStyleFlag("DS_MODALFRAME").value_or(0) | FindStyleFlag("WS_POPUP").value_or(0) |
                   FindStyleFlag("WS_CAPTION").value_or(0) | FindStyleFlag("WS_SYSMENU").value_or(0);
        if (Header(t, i, id, name) && Rect(t, i, d->rect)) {
            if (i + 4 != t.size()) {
                Error("unexpected text after the dialog's rectangle");
            } else {
                d->id = id;
                d->name = name;
                d->source = Where(m_line);
                m_dialog = std::move(d);
                return;
            }
        }
        m_skipDepth = 1;  // scan for the block's end
    } else if (kw == "menu" || kw == "accelerators") {
        const bool menu = kw == "menu";
        StartBlock(menu ? Block::Menu : Block::Accelerators);
        if (Header(t, i, id, name)) {
            if (i != t.size()) {
                Error("unexpected text after the name");
            } else if (menu) {
                m_menu = std::make_unique<CMenuTemplate>();
                m_menu->id = id;
                m_menu->name = name;
                m_menu->source = Where(m_line);
                return;
            } else {
                m_accel = std::make_unique<CAcceleratorTable>();
                m_accel->id = id;
                m_accel->name = name;
                m_accel->source = Where(m_line);
                return;
            }
        }
        m_skipDepth = 1;
    } else if (kw == "toolbar") {
        StartBlock(Block::ToolBar);
        long long w = 0, h = 0;
        if (Header(t, i, id, name) &&
            Number(t, i, 1, CResourceSet::kMaxToolBarImage, w, "the image width") &&
            Number(t, i + 1, 1, CResourceSet::kMaxToolBarImage, h, "the image height")) {
            if (i + 2 != t.size()) {
                Error("unexpected text after the image size");
            } else {
                m_toolbar = std::make_unique<CToolBarTemplate>();
                m_toolbar->id = id;
                m_toolbar->name = name;
                m_toolbar->imageSize = CSize(static_cast<LONG>(w), static_cast<LONG>(h));
                m_toolbar->source = Where(m_line);
                return;
            }
        }
        m_skipDepth = 1;
    } else if (kw == "bitmap") {
        Image(t, ImageKind::Bitmap);
    } else if (kw == "icon") {
        Image(t, ImageKind::Icon);
    } else if (kw == "cursor") {
        Image(t, ImageKind::Cursor);
    } else if (kw == "end") {
        Error("end without a block");
    } else {
        Error("expected dialog, menu, accelerators, toolbar, bitmap, icon or cursor");
    }
}

bool CResourceParser::Number(const Tokens& t, size_t i, long long lo, long long hi, long long& out, const char* what)
{
    if (i < t.size() && ParseNumber(t[i], lo, hi, out)) return true;
    Error(std::string("expected ") + what + " (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
    return false;
}

// Reads the id, 1 to 65535, and the name that every resource must have. The name joins the pending
// ones at once, so a caller that fails later relies on them being cleared.
bool CResourceParser::Header(const Tokens& t, size_t& i, UINT& id, std::string& name)
{
    long long v = 0;
    if (!Number(t, i, 1, 0xFFFF, v, "an id")) return false;
    if (i + 1 >= t.size() || t[i + 1].quoted || !IsName(t[i + 1].text)) {
        Error("expected a name after the id");
        return false;
    }
    id = static_cast<UINT>(v);
    name = t[i + 1].text;
    Name(name, static_cast<int>(id));
    i += 2;
    return true;
}

// A token that does not begin like a name is left alone and counts as no name, so the caller can
// read it as the next part. Tokenize makes no empty unquoted tokens, so text[0] exists.
bool CResourceParser::OptionalName(const Tokens& t, size_t& i, std::string& name)
{
    if (i < t.size() && !t[i].quoted && IsNameStart(t[i].text[0])) {
        if (!IsName(t[i].text)) {
            Error("bad name " + t[i].text);
            return false;
        }
        name = t[i++].text;
    }
    return true;
}

bool CResourceParser::Text(const Tokens& t, size_t i, CString& out, const char* what)
{
    if (i < t.size() && t[i].quoted) {
        out = t[i].text;
        return true;
    }
    Error(std::string("expected ") + what + " in double quotes");
    return false;
}

// Takes position and size but stores edges: 10 20 50 14 becomes left 10, top 20, right 60, bottom
// 34. The ranges keep the sums at 65534 or less.
bool CResourceParser::Rect(const Tokens& t, size_t i, CRect& out)
{
    long long x = 0, y = 0, cx = 0, cy = 0;
    if (!Number(t, i, -32768, 32767, x, "x") || !Number(t, i + 1, -32768, 32767, y, "y") ||
        !Number(t, i + 2, 0, 32767, cx, "a width") || !Number(t, i + 3, 0, 32767, cy, "a height"))
        return false;
    out = CRect(static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + cx), static_cast<LONG>(y + cy));
    return true;
}

// flag ('|' flag)*, where a flag is a style name, a number, or either with '~' before it to clear its
// bits; it ends at the end of the line or at the word `stop`.
bool CResourceParser::Styles(const Tokens& t, size_t& i, DWORD& bits, const std::string& stop)
{
    // Flags and | signs must alternate. Starting with true refuses a leading |, and ending with
    // true after a flag means a trailing one.
    bool wantFlag = true;
    bool any = false;
    for (; i < t.size() && !(t[i].text == stop && !t[i].quoted); ++i) {
        const Token& tok = t[i];
        if (!wantFlag) {
            if (tok.quoted || tok.text != "|") {
                Error("expected | between style flags");
                return false;
            }
            wantFlag = true;
            continue;
        }
        std::string word = tok.quoted ? std::string() : tok.text;
        const bool clear = !word.empty() && word[0] == '~';
        if (clear) word.erase(0, 1);
        DWORD value = 0;
        long long n = 0;
        Token bare{word, false, false};
        if (const auto flag = FindStyleFlag(word)) {
            value = *flag;
        } else if (ParseNumber(bare, 0, 0xFFFFFFFFll, n)) {
            value = static_cast<DWORD>(n);
        } else {
            Error("unknown style flag " + (tok.quoted ? "\"" + tok.text + "\"" : tok.text));
            return false;
        }
        // Applied from left to right on what the caller put into bits, so ~WS_VISIBLE takes away a
        // default of the control and a later flag can set a bit again.
        bits = clear ? (bits & ~value) : (bits | value);
        wantFlag = false;
        any = true;
    }
    if (any && wantFlag) {
        Error("style flags end with |");
        return false;
    }
    return true;
}

void CResourceParser::DialogLine(const Tokens& t)
{
    const std::string& kw = t[0].quoted ? std::string() : t[0].text;
    CDialogTemplate& d = *m_dialog;
    if (kw == "end") {
        if (t.size() != 1) Error("unexpected text after end");
        EndBlock();
    } else if (kw == "caption") {
        if (Text(t, 1, d.caption, "the caption") && t.size() != 2) Error("unexpected text after the caption");
    } else if (kw == "style" || kw == "exstyle") {
        // Starts from 0, so the line replaces the former style, defaults included, and the dialog
        // is changed only if all flags are good.
        DWORD bits = 0;
        size_t i = 1;
        if (t.size() < 2) {
            Error("expected style flags");
        } else if (Styles(t, i, bits, std::string())) {
            (kw == "style" ? d.style : d.exStyle) = bits;
        }
    } else if (kw == "font") {
        long long points = 0;
        CString face;
        if (Number(t, 1, 1, 72, points, "a point size") && Text(t, 2, face, "the face name")) {
            // LOGFONT holds 32 characters of face name including the final zero, hence at most 31.
            if (t.size() != 3 || face.IsEmpty() || face.GetLength() > 31) {
                Error(t.size() != 3 ? "unexpected text after the face name" : "face name empty or longer than 31");
            } else {
                d.fontPoints = static_cast<int>(points);
                d.fontFace = face.str();
            }
        }
    } else if (kw == "control") {
        if (d.controls.size() >= CResourceSet::kMaxControls) {
            Error("more than " + std::to_string(CResourceSet::kMaxControls) + " controls");
            return;
        }
        CControlTemplate c;
        c.line = m_line;
        if (t.size() < 2 || (t[1].quoted && t[1].text.empty()) ) {
            Error("expected a control class");
            return;
        }
        c.className = t[1].text;
        static const std::pair<const char*, ControlClass> kClasses[] = {
            {"static", ControlClass::Static}, {"button", ControlClass::Button}, {"edit", ControlClass::Edit},
            {"combobox", ControlClass::ComboBox}, {"listbox", ControlClass::ListBox},
            {"scrollbar", ControlClass::ScrollBar}};
        // The class is found in any mix of cases and stored in the table's spelling. A class in
        // neither list keeps the spelling given and the default kind.
        for (const auto& [cls, kind] : kClasses) {
            if (Lower(c.className) == cls) {
                c.kind = kind;
                c.className = cls;
            }
        }
        // The common controls' classes, in the spelling their window classes are registered with.
        for (const char* common : {"msctls_trackbar32", "msctls_updown32", "msctls_progress32", "SysTabControl32",
                                   "tooltips_class32", "SysListView32"})
            if (Lower(c.className) == Lower(common))
                c.className = common;
        long long id = 0;
        size_t i = 3;
        if (!Number(t, 2, -1, 0xFFFF, id, "a control id") || !OptionalName(t, i, c.name) ||
            !Text(t, i, c.text, "the control text") || !Rect(t, i + 1, c.rect))
            return;
        c.id = static_cast<int>(id);
        // Moves past the text and the four numbers. In control button 1 IDOK "OK" 10 20 50 14
        // WS_TABSTOP the name moves i from 3 to 4, and 4 + 5 = 9 is the first style flag; without
        // the name it would be 8.
        i += 5;
        c.style = FindStyleFlag("WS_CHILD").value_or(0) | FindStyleFlag("WS_VISIBLE").value_or(0);
        if (!Styles(t, i, c.style, "exstyle")) return;
        if (i < t.size()) {
            ++i;
            if (i == t.size()) {
                Error("expected style flags after exstyle");
                return;
            }
            if (!Styles(t, i, c.exStyle, std::string())) return;
        }
        // Id -1 may repeat within a dialog; any other id must be unique, so that FindControl has
        // one answer for it.
        if (c.id != -1 && d.FindControl(c.id)) {
            Error("control id " + std::to_string(c.id) + " used twice in the dialog");
            return;
        }
        if (!c.name.empty()) Name(c.name, c.id);
        d.controls.push_back(std::move(c));
    } else {
        Error("expected caption, style, exstyle, font, control or end");
    }
}

void CResourceParser::MenuLine(const Tokens& t)
{
    const std::string& kw = t[0].quoted ? std::string() : t[0].text;
    // The list that receives new entries: that of the innermost open popup, or the menu's own. The
    // reference may dangle once m_popups grows or shrinks, so it must not be used after that.
    std::vector<CMenuItemTemplate>& items = m_popups.empty() ? m_menu->items : m_popups.back().items;
    auto flagsFrom = [&](size_t i, UINT& flags) {
        static const std::pair<const char*, UINT> kFlags[] = {
            {"grayed", kMenuGrayed}, {"disabled", kMenuDisabled}, {"checked", kMenuChecked},
            {"menubreak", kMenuBreak}, {"menubarbreak", kMenuBarBreak}};
        for (; i < t.size(); ++i) {
            const auto it = std::find_if(std::begin(kFlags), std::end(kFlags),
                                         [&](const auto& f) { return !t[i].quoted && t[i].text == f.first; });
            if (it == std::end(kFlags)) {
                Error("unknown menu flag " + t[i].text);
                return false;
            }
            flags |= it->second;
        }
        return true;
    };
    const bool adds = kw == "popup" || kw == "item" || kw == "separator";
    if (adds && items.size() >= CResourceSet::kMaxMenuItems) {
        Error("more than " + std::to_string(CResourceSet::kMaxMenuItems) + " items in one menu");
        // The popup is refused but its lines still follow, so Line must skip them up to the
        // matching end; otherwise that end would close the wrong level.
        if (kw == "popup") m_skipDepth = 1;
        return;
    }
    if (kw == "end") {
        if (t.size() != 1) Error("unexpected text after end");
        if (m_popups.empty()) {
            EndBlock();
            return;
        }
        // The popup joins its parent only now that it is complete. It is moved out first, because
        // after pop_back the parent is the new back of m_popups, or the menu itself when none is
        // left.
        CMenuItemTemplate popup = std::move(m_popups.back());
        m_popups.pop_back();
        (m_popups.empty() ? m_menu->items : m_popups.back().items).push_back(std::move(popup));
    } else if (kw == "popup") {
        if (static_cast<int>(m_popups.size()) >= CResourceSet::kMaxMenuDepth) {
            Error("popups nested deeper than " + std::to_string(CResourceSet::kMaxMenuDepth));
            m_skipDepth = 1;
            return;
        }
        // The popup opens even when its line is bad, so that its end closes it.
        CMenuItemTemplate popup;
        popup.flags = kMenuPopup;
        // The result of flagsFrom is not needed: its Error has already failed the menu.
        if (Text(t, 1, popup.text, "the popup text")) flagsFrom(2, popup.flags);
        m_popups.push_back(std::move(popup));
    } else if (kw == "separator") {
        if (t.size() != 1) Error("unexpected text after separator");
        CMenuItemTemplate sep;
        sep.flags = kMenuSeparator;
        items.push_back(std::move(sep));
    } else if (kw == "item") {
        CMenuItemTemplate item;
        long long id = 0;
        size_t i = 2;
        if (!Number(t, 1, 0, 0xFFFF, id, "a command id") || !OptionalName(t, i, item.name) ||
            !Text(t, i, item.text, "the item text") || !flagsFrom(i + 1, item.flags))
            return;
        item.id = static_cast<UINT>(id);
        if (!item.name.empty()) Name(item.name, static_cast<int>(id));
        items.push_back(std::move(item));
    } else {
        Error("expected popup, item, separator or end");
    }
}

// Two kinds of entry come out of a key line. Ctrl+S gives a virtual key marked with kAccelVirtKey;
// a quoted character, as in Alt+"x", gives a character code without that flag.
void CResourceParser::AccelLine(const Tokens& t)
{
    const std::string& kw = t[0].quoted ? std::string() : t[0].text;
    if (kw == "end") {
        if (t.size() != 1) Error("unexpected text after end");
        EndBlock();
        return;
    }
    if (kw != "key") {
        Error("expected key or end");
        return;
    }
    if (m_accel->entries.size() >= CResourceSet::kMaxAccelerators) {
        Error("more than " + std::to_string(CResourceSet::kMaxAccelerators) + " accelerators");
        return;
    }
    CAccelEntry e;
    size_t i = 1;
    if (i >= t.size()) {
        Error("expected a key");
        return;
    }
    // Modifiers, each followed by '+', then a virtual-key name, a letter or digit, or a quoted character.
    std::string spec = t[i].quoted ? std::string() : t[i].text;
    // Takes one modifier off the front per round: Ctrl+Shift+F5 leaves Shift+F5, then F5. For
    // Alt+"x" the rest is empty and the character is in the next token. Repeating a modifier
    // changes nothing.
    for (;;) {
        const size_t plus = spec.find('+');
        if (plus == std::string::npos) break;
        const std::string mod = Lower(spec.substr(0, plus));
        if (mod == "ctrl") e.flags |= kAccelControl;
        else if (mod == "shift") e.flags |= kAccelShift;
        else if (mod == "alt") e.flags |= kAccelAlt;
        else {
            Error("unknown modifier " + spec.substr(0, plus));
            return;
        }
        spec.erase(0, plus + 1);
    }
    if (spec.empty()) {
        // A quoted character: right after the modifiers, or the whole key.
        const bool afterMods = !t[i].quoted;
        if (afterMods) ++i;
        // The text must touch the +. Its size is counted after conversion to Windows-1252, so an
        // accented letter of two UTF-8 bytes is one character here.
        if (i >= t.size() || !t[i].quoted || (afterMods && !t[i].glued) || t[i].text.size() != 1) {
            Error("expected one character in double quotes");
            return;
        }
        if (e.flags & (kAccelControl | kAccelShift)) {
            Error("a character key takes Alt only; use a virtual key with Ctrl or Shift");
            return;
        }
        e.key = static_cast<BYTE>(t[i].text[0]);
    } else {
        const auto vk = FindVirtualKey(spec);
        if (!vk) {
            Error("unknown key " + spec);
            return;
        }
        e.key = *vk;
        e.flags |= kAccelVirtKey;
    }
    ++i;
    long long id = 0;
    if (!Number(t, i, 0, 0xFFFF, id, "a command id")) return;
    ++i;
    if (!OptionalName(t, i, e.name)) return;
    if (i != t.size()) {
        Error("unexpected text after the command");
        return;
    }
    e.command = static_cast<WORD>(id);
    if (!e.name.empty()) Name(e.name, static_cast<int>(id));
    m_accel->entries.push_back(std::move(e));
}

void CResourceParser::ToolBarLine(const Tokens& t)
{
    const std::string& kw = t[0].quoted ? std::string() : t[0].text;
    if (kw == "end") {
        if (t.size() != 1) Error("unexpected text after end");
        EndBlock();
        return;
    }
    if (kw != "button" && kw != "separator") {
        Error("expected button, separator or end");
        return;
    }
    if (m_toolbar->buttons.size() >= CResourceSet::kMaxToolBarButtons) {
        Error("more than " + std::to_string(CResourceSet::kMaxToolBarButtons) + " buttons");
        return;
    }
    if (kw == "separator") {
        if (t.size() != 1) Error("unexpected text after separator");
        else m_toolbar->buttons.push_back(0);
        return;
    }
    long long id = 0;
    size_t i = 2;
    std::string name;
    // Command ids start at 1 because 0 in the button list stands for a separator.
    if (!Number(t, 1, 1, 0xFFFF, id, "a command id") || !OptionalName(t, i, name)) return;
    if (i != t.size()) {
        Error("unexpected text after the command");
        return;
    }
    if (!name.empty()) Name(name, static_cast<int>(id));
    m_toolbar->buttons.push_back(static_cast<UINT>(id));
}

// Reads a whole resource from one line, without EndBlock, so this method itself checks for
// duplicates, commits the names and stores the image. An earlier return drops the image, and its
// pending name is cleared at the next top-level line.
void CResourceParser::Image(const Tokens& t, ImageKind kind)
{
    auto image = std::make_unique<CImageResource>();
    image->kind = kind;
    size_t i = 1;
    CString file;
    if (!Header(t, i, image->id, image->name) || !Text(t, i, file, "the PNG file name")) return;
    ++i;
    if (kind == ImageKind::Cursor && i < t.size()) {
        long long x = 0, y = 0;
        if (!Number(t, i, 0, 255, x, "the hot spot's x") || !Number(t, i + 1, 0, 255, y, "the hot spot's y")) return;
        image->hotSpot = CPoint(static_cast<LONG>(x), static_cast<LONG>(y));
        i += 2;
    }
    if (i != t.size()) {
        Error("unexpected text after the file name");
        return;
    }
    std::string f = file.str();
    std::replace(f.begin(), f.end(), '\\', '/');
    // A relative path below the resource folder, naming a .png file.
    const fs::path p(f);
    // Compares whole path parts, so a..b.png is allowed while ../a.png is not.
    const bool escapes = std::any_of(p.begin(), p.end(), [](const fs::path& part) { return part == ".."; });
    // A text can hold a zero byte through \x00, which would cut the path short. The length test
    // must come before substr, whose start f.size() - 4 would wrap round for a name of under four
    // characters.
    if (f.empty() || f[0] == '/' || escapes || f.find('\0') != std::string::npos || f.size() < 5 ||
        Lower(f.substr(f.size() - 4)) != ".png") {
        Error("the image must be a .png file below the resource folder");
        return;
    }
    image->file = f;
    image->source = Where(m_line);
    if (!m_set.m_folder.empty()) {
        image->path = m_set.m_folder + "/" + f;
        std::error_code ec;
        if (!fs::is_regular_file(image->path, ec)) {
            // A picture the build makes lies at the same place below the build's resource folder.
            std::string leaf = m_set.m_folder;
            while (leaf.size() > 1 && leaf.back() == '/') leaf.pop_back();
            // Trailing slashes are removed first because filename() of a path that ends in one is
            // empty. For the folder res/ui and a.png, the second place tried is ui/a.png below the
            // generated folder.
            leaf = fs::path(leaf).filename().string();
            const std::string generated = GetGeneratedResourceDir();
            if (!generated.empty() && !leaf.empty()) image->path = generated + "/" + leaf + "/" + f;
        }
        if (!fs::is_regular_file(image->path, ec)) {
            Error("image file " + f + " not found");
            return;
        }
    }
    const auto key = std::make_pair(static_cast<int>(kind), image->id);
    const auto nameKey = std::make_pair(static_cast<int>(kind), image->name);
    // Tested before CommitNames, which changes the set and is not undone.
    if (m_set.m_images.count(key) || m_set.m_imagesByName.count(nameKey)) {
        Error("id or name already used by another image of this kind");
        return;
    }
    if (!CommitNames()) return;
    // The plain pointer is taken before the move, after which image is null.
    m_set.m_imagesByName[nameKey] = image.get();
    m_set.m_images[key] = std::move(image);
}

// Checks that no name of the finished resource means another id elsewhere, then records them.
bool CResourceParser::CommitNames()
{
    // Gathered apart first: a conflict on any name returns before m_names is touched, so a refused
    // resource leaves no names. The same name with the same id is accepted however often it
    // occurs.
    std::map<std::string, std::pair<int, std::string>> local;
    for (const PendingName& n : m_pendingNames) {
        const std::string where = Where(n.line);
        const auto seen = m_set.m_names.find(n.name);
        const auto seenHere = local.find(n.name);
        if (seen != m_set.m_names.end() && seen->second != n.id) {
            // Written to m_errors directly, because Error would give the current line instead of
            // the one where the name stood.
            m_set.m_errors.push_back(where + ": " + n.name + " already means " + std::to_string(seen->second) + " (" +
                                     m_set.m_nameSource[n.name] + ")");
            return false;
        }
        if (seenHere != local.end() && seenHere->second.first != n.id) {
            m_set.m_errors.push_back(where + ": " + n.name + " already means " +
                                     std::to_string(seenHere->second.first) + " (" + seenHere->second.second + ")");
            return false;
        }
        local.emplace(n.name, std::make_pair(n.id, where));
    }
    for (const auto& [name, value] : local) {
        // emplace leaves an existing entry as it is, so the recorded source stays the place where
        // the name was first met.
        if (m_set.m_names.emplace(name, value.first).second) m_set.m_nameSource[name] = value.second;
    }
    m_pendingNames.clear();
    return true;
}

namespace {

template <class T, class Index>
bool AddTo(Index& index, std::unique_ptr<T>& item, std::vector<std::string>& errors)
{
    if (index.byId.count(item->id) || index.byName.count(item->name)) {
        errors.push_back(item->source + ": id " + std::to_string(item->id) + " or name " + item->name +
                         " already used by another resource of this kind");
        return false;
    }
    // The pointer and the id are read while item still owns the object; the byId map takes it over
    // last.
    index.byName[item->name] = item.get();
    const UINT id = item->id;
    index.byId[id] = std::move(item);
    return true;
}

}  // namespace

// Closes the block and brings the parser back to the top level. A block with a failed line is
// dropped as a whole, and at most one of the four calls below finds a template to add.
void CResourceParser::EndBlock()
{
    const bool ok = !m_blockFailed && m_popups.empty();
    const auto addIfClean = [&](auto& index, auto& item) {
        if (!ok || !item) return;
        // Duplicates first, so that a rejected resource leaves no names behind.
        if (index.byId.count(item->id) || index.byName.count(item->name)) {
            // Called for its message: it finds the same clash and adds nothing.
            AddTo(index, item, m_set.m_errors);
            return;
        }
        // After the test above AddTo cannot clash, so names committed here have their resource in
        // the set.
        if (CommitNames()) AddTo(index, item, m_set.m_errors);
    };
    addIfClean(m_set.m_dialogs, m_dialog);
    addIfClean(m_set.m_menus, m_menu);
    addIfClean(m_set.m_accels, m_accel);
    addIfClean(m_set.m_toolbars, m_toolbar);
    m_dialog.reset();
    m_menu.reset();
    m_accel.reset();
    m_toolbar.reset();
    m_popups.clear();
    m_pendingNames.clear();
    m_block = Block::None;
    m_skipDepth = 0;
}

void CResourceSet::Parse(const std::string& content, const std::string& sourceName)
{
    // Tested here too for callers that pass text without LoadFolder. Repeated calls add to the
    // same set.
    if (content.size() > kMaxFileBytes) {
        m_errors.push_back(sourceName + ":1: file larger than 1 MiB");
        return;
    }
    CResourceParser(*this, sourceName).Run(content);
}
