#include "tools/drum/DrumData.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/ByteReader.h"

#include "app/settings/Paths.h"
#include "platform/core/CodePage.h"
#include "platform/core/Path.h"

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* const kStyleNames[CDrumData::kStyleCount] = {
    "Rock",        "Pop",         "Rock & Roll",       "Rhytm & Blues", "Blues",
    "Dance",       "Disco",       "Triad Jazz",        "Contemp Jazz",  "Latin",
    "Caribbean",   "Country & Western", "World Music", "Ballroom Standard", "Ballroom Latin",
    "Classic",     "Swing",       "Easy Jazz",         "Rap",           "House",
    "Trance",      "AfroCuban",   "New Country",       "Waltz",
};

// The longest file name (in bytes) the file systems take.
constexpr size_t kMaxFileNameBytes = 255;

// A pattern file is a header and 9 bytes per event; anything near this size is not a pattern.
constexpr size_t kMaxFileSize = 64u * 1024u * 1024u;

constexpr BYTE kFileTag[4] = {'K', 'R', 'D', 'P'};

struct Folders {
    std::mutex lock;
    bool set = false;
    CString user;
    CString program;
};

Folders& PatternFolders()
{
    static Folders folders;
    return folders;
}

// Floor of a / b for b > 0, without overflow for any 32-bit a.
long long FloorMod(long long a, long long b)
{
    const long long r = a % b;
    return r < 0 ? r + b : r;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CDrumEvent

void CDrumEvent::SetTiming(int t, int d, int barTicks, int beats)
{
    // A bar shorter than its beat count (or no beats) would make the beat unit 0.
    const long long unit = std::max(1LL, static_cast<long long>(barTicks) / std::max(1, beats));
    beat = static_cast<BYTE>(static_cast<long long>(t) / unit);
    position = static_cast<WORD>(FloorMod(t, unit) * 1000 / unit);
    // A note longer than the 16-bit field holds (over 65 beats) keeps the longest length rather
    // than wrapping to a short one.
    length = static_cast<WORD>(std::clamp<long long>(static_cast<long long>(d) * 1000 / unit, 0, 0xFFFF));
}

int CDrumEvent::GetTime(int barTicks, int beats) const
{
    const long long unit = static_cast<long long>(barTicks) / std::max(1, beats);
    return static_cast<int>(unit * beat + unit * position / 1000);
}

int CDrumEvent::GetLength(int barTicks, int beats) const
{
    const long long unit = static_cast<long long>(barTicks) / std::max(1, beats);
    const long long ticks = unit * length / 1000;
    return ticks == 0 ? 1 : static_cast<int>(ticks);
}

// ---------------------------------------------------------------------------------------------
// CDrumData

void CDrumData::SetNameFromFileName(const CString& fileName)
{
    const int dot = fileName.Find('.');
    m_name = dot < 0 ? fileName : fileName.Left(dot);
}

void CDrumData::Clear()
{
    m_name.Empty();
    m_events.clear();
    m_cursor = 0;
}

void CDrumData::AddEvent(const CDrumEvent& event)
{
    m_events.push_back(event);
    RaiseLength(static_cast<int>(event.measure) + 1);
    if (event.beat >= m_beats) m_beats = static_cast<WORD>(event.beat + 1);
}

void CDrumData::RaiseLength(int n)
{
    // The length is a 16-bit field; an event in measure 65535 keeps the largest length instead of
    // wrapping to 0.
    n = std::min(n, 0xFFFF);
    if (m_length < n) m_length = static_cast<WORD>(n);
}

void CDrumData::SeekMeasure(int scoreMeasure)
{
    const long long length = m_length == 0 ? 1 : m_length;
    m_curMeasure = static_cast<int>(FloorMod(static_cast<long long>(scoreMeasure) - m_first, length));
    m_cursor = 0;
}

const CDrumEvent* CDrumData::NextEvent()
{
    while (m_cursor < m_events.size()) {
        const CDrumEvent& e = m_events[m_cursor++];
        if (m_curMeasure == -1 || e.measure == m_curMeasure) return &e;
    }
    return nullptr;
}

CString CDrumData::FormatRange() const
{
    // Measures are shown from 1; the 32-bit fields wrap rather than overflow.
    const int first = static_cast<int>(static_cast<DWORD>(m_first) + 1u);
    const int last = static_cast<int>(static_cast<DWORD>(m_last) + 1u);
    CString text;
    if (m_last == kOpenEnd)
        text.Format("%3i - ...\t%s", first, m_name.GetString());
    else
        text.Format("%3i - %-3i\t%s", first, last, m_name.GetString());
    return text;
}

const char* CDrumData::GetStyleName(int style)
{
    return style >= 0 && style < kStyleCount ? kStyleNames[style] : "Unknown";
}

bool CDrumData::IsValidName(const CString& name)
{
    if (name.IsEmpty() || name.GetLength() > 200) return false;
    // On disk the name is UTF-8, up to three bytes a character: it must still fit one file name.
    if (Cp1252ToUtf8(name.str()).size() + 4 > kMaxFileNameBytes) return false;
    // A leading dot would hide the file and list it without a name.
    if (name[0] == '.' || name.Find("..") >= 0) return false;
    for (int i = 0; i < name.GetLength(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c == 0x7F) return false;
        if (std::strchr("/\\<>:\"|?*", c)) return false;
    }
    return true;
}

void CDrumData::SetPatternFolders(const CString& userFolder, const CString& programFolder)
{
    Folders& f = PatternFolders();
    std::lock_guard<std::mutex> guard(f.lock);
    f.user = userFolder;
    f.program = programFolder;
    f.set = true;
}

CString CDrumData::GetPatternFolder(bool userFolder)
{
    Folders& f = PatternFolders();
    std::lock_guard<std::mutex> guard(f.lock);
    if (!f.set) {
        f.user = GetUserDataPath("Style");
        f.program = GetProgramFilePath("Style");
        f.set = true;
    }
    return userFolder ? f.user : f.program;
}

bool CDrumData::GetFilePath(CString& path, bool createFolder, bool userFolder) const
{
    path.Empty();
    const CString folder = GetPatternFolder(userFolder);
    if (folder.IsEmpty() || !IsValidName(m_name)) return false;
    if (createFolder) ::mkdir(ToNativePath(folder).c_str(), 0755);
    // Names are Windows-1252 text; the file system holds UTF-8 names.
    path = PathJoin(folder, CString(Cp1252ToUtf8(m_name.str()) + ".krd"));
    return true;
}

bool CDrumData::FindFile(CString& path, bool userFolder) const
{
    if (!GetFilePath(path, false, userFolder)) return false;
    std::error_code ec;
    if (fs::exists(ToNativePath(path), ec)) return true;
    // The pattern list takes "Name.KRD" in any case of the extension: such a file is found by
    // the name it was listed with.
    const std::string wanted = Cp1252ToUtf8(m_name.str());
    const fs::path folder = ToNativePath(GetPatternFolder(userFolder));
    std::vector<std::string> matches;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        if (file.size() == wanted.size() + 4 && file.compare(0, wanted.size(), wanted) == 0 &&
            CString(file.substr(wanted.size())).CompareNoCase(".krd") == 0)
            matches.push_back(file);
    }
    if (matches.empty()) return true;  // the usual path: not there
    std::sort(matches.begin(), matches.end());
    path = CString((folder / matches.front()).string());
    return true;
}

bool CDrumData::FileExists() const
{
    for (bool user : {true, false}) {
        CString path;
        if (!FindFile(path, user)) continue;
        // A readable regular file (opening a pipe to look would wait for a writer).
        const std::string native = ToNativePath(path);
        struct stat st {};
        if (::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(native.c_str(), R_OK) == 0) return true;
    }
    return false;
}

std::vector<BYTE> CDrumData::ToFileBytes() const
{
    CByteWriter out;
    out.Reserve(kHeaderSize + kEventSize * m_events.size());
    out.PutBytes(kFileTag, sizeof kFileTag);
    out.U16LE(kFileVersion);
    out.U8(m_style);
    out.U16LE(m_beats);
    out.U16LE(m_length);
    out.U32LE(static_cast<DWORD>(m_events.size()));
    for (const CDrumEvent& e : m_events) {
        out.U16LE(e.measure);
        out.U8(e.beat);
        out.U16LE(e.position);
        out.U8(e.key);
        out.U16LE(e.length);
        out.U8(e.velocity);
    }
    return out.Take();
}

bool CDrumData::Save() const
{
    CString path;
    if (!GetFilePath(path, true, true)) return false;
    const std::vector<BYTE> bytes = ToFileBytes();
    return WriteFileAtomically(ToNativePath(path), bytes.data(), bytes.size());
}

void CDrumData::ParseFile(const BYTE* data, size_t size, bool withEvents)
{
    CByteReader in(data, size);
    BYTE tag[4];
    in.ReadBytes(tag, sizeof tag);
    const WORD version = in.U16LE();
    const BYTE style = in.U8();
    const WORD beats = in.U16LE();
    const WORD length = in.U16LE();
    if (in.IsOverrun()) throw LoadError("truncated pattern file");
    if (std::memcmp(tag, kFileTag, sizeof tag) != 0) throw LoadError("not a pattern file");
    if (version > kFileVersion) throw LoadError("newer pattern file");
    // A pattern of no measures cannot be played (the measure walk divides by the length).
    if (length == 0) throw LoadError("pattern of no measures");

    std::vector<CDrumEvent> events;
    if (withEvents) {
        const DWORD count = in.U32LE();
        if (in.IsOverrun()) throw LoadError("truncated pattern file");
        if (!in.FitsCount(count, kEventSize)) throw LoadError("event count beyond the file");
        events.resize(count);
        for (CDrumEvent& e : events) {
            e.measure = in.U16LE();
            e.beat = in.U8();
            e.position = in.U16LE();
            e.key = in.U8();
            e.length = in.U16LE();
            e.velocity = in.U8();
        }
    }

    m_style = style;
    m_beats = beats;
    m_length = length;
    m_events.clear();
    m_cursor = 0;
    for (const CDrumEvent& e : events) AddEvent(e);
}

bool CDrumData::Load(bool withEvents)
{
    if (m_name.IsEmpty()) return true;
    m_events.clear();
    m_cursor = 0;
    if (!IsValidName(m_name)) return false;
    for (bool user : {true, false}) {
        CString path;
        if (!FindFile(path, user)) continue;
        if (::access(ToNativePath(path).c_str(), R_OK) != 0) continue;
        std::vector<BYTE> bytes;
        if (!ReadDrumFileBytes(path, bytes)) return false;
        try {
            ParseFile(bytes.data(), bytes.size(), withEvents);
        } catch (const LoadError&) {
            return false;
        }
        return true;
    }
    return true;
}

bool ReadDrumFileBytes(const CString& path, std::vector<BYTE>& out)
{
    std::optional<std::vector<BYTE>> bytes = ReadFileBytes(ToNativePath(path), kMaxFileSize);
    out = bytes ? std::move(*bytes) : std::vector<BYTE>();
    return bytes.has_value();
}
