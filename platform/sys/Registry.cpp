#include "platform/sys/Registry.h"

#include "platform/core/AtomicFile.h"
#include "platform/core/ByteReader.h"

#include "platform/sys/UserFolders.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Hive file: "KREG", format version (u16), key count (u32), then per key its path (u16 length +
// bytes), value count (u32) and per value its name (u16 length + bytes), type (u32), data length
// (u32) and data. Numbers are little-endian.
constexpr char kMagic[4] = {'K', 'R', 'E', 'G'};
constexpr WORD kFormatVersion = 1;

std::string FoldCase(const std::string& s)
{
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct Key {
    std::string path;                     // as first created
    std::map<std::string, Value> values;  // by folded name
};

struct Hive {
    bool loaded = false;
    // The hive file exists but could not be read (permissions, size): it is never overwritten, so
    // the settings stored in it are not lost; changes then live in memory only.
    bool unreadable = false;
    // The hive file was read damaged (only what came before the damage is held). Before it is first
    // rewritten, the damaged file is kept beside it as "<file>.damaged".
    bool damaged = false;
    std::map<std::string, Key> keys;  // by folded path; parents are keys of their own
    // Which load of the file this is (a reload makes a new hive), and the change count: the
    // changes made, the last one written to the file and the last one a write was tried for.
    uint64_t load = 0;
    uint64_t changes = 0;
    uint64_t written = 0;
    uint64_t attempted = 0;
};

struct Handle {
    uintptr_t root = 0;
    std::string path;  // folded
};

// Normalises a key path: '/' is not a separator in the registry, so only '\' splits; empty
// pieces are dropped.
std::string NormalisePath(const std::string& path)
{
    std::string out;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = path.find('\\', pos);
        if (next == std::string::npos) next = path.size();
        if (next > pos) {
            if (!out.empty()) out += '\\';
            out.append(path, pos, next - pos);
        }
        pos = next + 1;
    }
    return out;
}

std::string JoinPath(const std::string& a, const std::string& b)
{
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + "\\" + b;
}

void PutName(CByteWriter& out, const std::string& s)
{
    const size_t n = s.size() > 0xFFFF ? 0xFFFF : s.size();
    out.U16LE(static_cast<WORD>(n));
    out.PutBytes(s.data(), n);
}

// Parses a hive file; keeps every key and value read whole; false when anything was malformed.
bool ParseHive(const std::vector<BYTE>& bytes, Hive& hive)
{
    hive.keys.clear();
    CByteReader r(bytes);
    char magic[4];
    r.ReadBytes(magic, sizeof magic);
    const WORD version = r.U16LE();
    const DWORD keyCount = r.U32LE();
    if (r.IsOverrun() || std::memcmp(magic, kMagic, 4) != 0 || version != kFormatVersion) return false;
    // A key takes at least 6 bytes; a count beyond what the file can hold is corrupt.
    if (!r.FitsCount(keyCount, 6)) return false;
    for (DWORD k = 0; k < keyCount; ++k) {
        std::string path = r.ReadString(r.U16LE());
        const DWORD valueCount = r.U32LE();
        if (r.IsOverrun()) return false;
        path = NormalisePath(path);
        if (!r.FitsCount(valueCount, 10)) return false;
        Key& key = hive.keys[FoldCase(path)];
        if (key.path.empty()) key.path = path;
        for (DWORD v = 0; v < valueCount; ++v) {
            Value value;
            value.name = r.ReadString(r.U16LE());
            value.type = r.U32LE();
            value.data = r.ReadByteVector(r.U32LE());
            if (r.IsOverrun()) return false;
            key.values[FoldCase(value.name)] = std::move(value);
        }
    }
    return r.AtEnd();
}

std::vector<BYTE> SerialiseHive(const Hive& hive)
{
    CByteWriter out;
    out.PutBytes(kMagic, sizeof kMagic);
    out.U16LE(kFormatVersion);
    out.U32LE(static_cast<DWORD>(hive.keys.size()));
    for (const auto& [folded, key] : hive.keys) {
        PutName(out, key.path);
        out.U32LE(static_cast<DWORD>(key.values.size()));
        for (const auto& [vfolded, value] : key.values) {
            PutName(out, value.name);
            out.U32LE(value.type);
            out.U32LE(static_cast<DWORD>(value.data.size()));
            out.PutBytes(value.data.data(), value.data.size());
        }
    }
    return out.Take();
}

// Hives hold the user's settings: a new hive file is readable by its owner only.
bool WriteHiveFile(const std::string& path, const std::vector<BYTE>& bytes)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    if (!CreateFolderTree(folder)) return false;
    return WriteFileAtomically(path, bytes.data(), bytes.size(), 0600);
}

// Keeps a damaged hive file under the name "<file>.damaged" before the hive is rewritten from what
// could be read. The file is linked to the new name, so the hive file itself stays in place until
// the rewrite replaces it; where links are not available it is renamed. A kept copy that is
// already there is never replaced: it is the older damage, and the first one is kept.
void KeepDamagedFile(const std::string& path)
{
    const std::string kept = path + ".damaged";
    if (::link(path.c_str(), kept.c_str()) == 0) {
        std::fprintf(stderr, "kantorel: settings file %s was damaged; it is kept as %s\n", path.c_str(), kept.c_str());
        return;
    }
    const int linkError = errno;
    if (linkError == EEXIST) {
        std::fprintf(stderr, "kantorel: settings file %s was damaged; the earlier damaged copy %s is kept instead\n",
                     path.c_str(), kept.c_str());
        return;
    }
    // No hard links on this file system: rename, never over a copy that is there.
    if (::access(kept.c_str(), F_OK) != 0 && std::rename(path.c_str(), kept.c_str()) == 0) {
        std::fprintf(stderr, "kantorel: settings file %s was damaged; it is kept as %s\n", path.c_str(), kept.c_str());
        return;
    }
    std::fprintf(stderr, "kantorel: settings file %s was damaged and could not be kept: %s\n", path.c_str(),
                 std::strerror(linkError));
}

const char* HiveFileName(uintptr_t root)
{
    switch (root) {
    case 0x80000000u: return "classes.reg";
    case 0x80000001u: return "user.reg";
    case 0x80000002u: return "machine.reg";
    default: return nullptr;
    }
}

class Registry {
public:
    static Registry& Instance()
    {
        static Registry registry;
        return registry;
    }

    std::mutex mutex;

    Hive* GetHive(uintptr_t root)
    {
        if (!HiveFileName(root)) return nullptr;
        Hive& hive = m_hives[root];
        if (!hive.loaded) {
            hive.loaded = true;
            hive.load = ++m_loads;
            const std::string path = HivePath(root);
            if (const auto bytes = ReadFileBytes(path, kMaxSettingsFileSize)) {
                // An empty file holds nothing to keep.
                hive.damaged = !ParseHive(*bytes, hive) && !bytes->empty();
            } else {
                std::error_code ec;
                hive.unreadable = std::filesystem::exists(path, ec) || (ec && ec != std::errc::no_such_file_or_directory);
            }
        }
        return &hive;
    }

    static void PrepareRewrite(const std::string& path, Hive& hive)
    {
        if (hive.damaged) {
            KeepDamagedFile(path);
            hive.damaged = false;
        }
    }

    static bool Save(uintptr_t root, Hive& hive)
    {
        const std::string path = HivePath(root);
        PrepareRewrite(path, hive);
        return WriteHiveFile(path, SerialiseHive(hive));
    }

    // Records a change of the hive. Written through, the file is rewritten at once; deferred, the
    // change waits for the next flush. False when the change can only live in memory.
    bool Changed(uintptr_t root)
    {
        Hive* hive = GetHive(root);
        if (!hive) return false;
        ++hive->changes;
        if (hive->unreadable) return false;
        if (deferred) return true;
        const uint64_t change = hive->changes;
        hive->attempted = change;
        if (!Save(root, *hive)) return false;
        hive->written = change;
        return true;
    }

    // What a flush of one hive writes: its bytes as they are now and the change they hold. False
    // when there is nothing to write (or, at idle, nothing new since a write that failed).
    bool TakeSnapshot(uintptr_t root, bool retryFailed, std::string& path, std::vector<BYTE>& bytes, uint64_t& load,
                      uint64_t& change)
    {
        auto it = m_hives.find(root);
        if (it == m_hives.end()) return false;
        Hive& hive = it->second;
        if (!hive.loaded || hive.unreadable || hive.changes == hive.written) return false;
        if (!retryFailed && hive.changes == hive.attempted) return false;
        path = HivePath(root);
        PrepareRewrite(path, hive);
        bytes = SerialiseHive(hive);
        load = hive.load;
        change = hive.changes;
        hive.attempted = change;
        return true;
    }

    void MarkWritten(uintptr_t root, uint64_t load, uint64_t change)
    {
        auto it = m_hives.find(root);
        if (it != m_hives.end() && it->second.load == load && it->second.written < change) it->second.written = change;
    }

    static std::string HivePath(uintptr_t root)
    {
        const char* name = HiveFileName(root);
        return name ? GetConfigFolder() + "/" + name : std::string();
    }

    // Resolves a handle plus sub-key to (root, folded path); false for an invalid handle.
    bool Resolve(HKEY hKey, LPCSTR subKey, uintptr_t& root, std::string& path, std::string& displayPath)
    {
        const uintptr_t h = reinterpret_cast<uintptr_t>(hKey);
        std::string base;
        std::string baseDisplay;
        if (HiveFileName(h)) {
            root = h;
        } else {
            auto it = m_handles.find(h);
            if (it == m_handles.end()) return false;
            root = it->second.root;
            base = it->second.path;
            Hive* hive = GetHive(root);
            auto key = hive->keys.find(base);
            baseDisplay = key != hive->keys.end() ? key->second.path : base;
        }
        const std::string sub = NormalisePath(subKey ? subKey : "");
        displayPath = JoinPath(baseDisplay, sub);
        path = FoldCase(displayPath);
        return true;
    }

    Key* FindKey(uintptr_t root, const std::string& folded)
    {
        Hive* hive = GetHive(root);
        if (!hive) return nullptr;
        if (folded.empty()) {
            // The root of a hive always exists.
            Key& key = hive->keys[""];
            return &key;
        }
        auto it = hive->keys.find(folded);
        return it == hive->keys.end() ? nullptr : &it->second;
    }

    Key& CreateKey(uintptr_t root, const std::string& displayPath)
    {
        Hive* hive = GetHive(root);
        std::string partial;
        size_t pos = 0;
        Key* last = &hive->keys[""];
        while (pos < displayPath.size()) {
            size_t next = displayPath.find('\\', pos);
            if (next == std::string::npos) next = displayPath.size();
            partial = JoinPath(partial, displayPath.substr(pos, next - pos));
            Key& key = hive->keys[FoldCase(partial)];
            if (key.path.empty()) key.path = partial;
            last = &key;
            pos = next + 1;
        }
        return *last;
    }

    HKEY NewHandle(uintptr_t root, const std::string& folded)
    {
        const uintptr_t id = m_nextHandle++;
        m_handles[id] = Handle{root, folded};
        return reinterpret_cast<HKEY>(id);
    }

    bool CloseHandle(HKEY hKey)
    {
        const uintptr_t h = reinterpret_cast<uintptr_t>(hKey);
        if (HiveFileName(h)) return true;
        return m_handles.erase(h) > 0;
    }

    void ForgetHives() { m_hives.clear(); }

    // Changes wait for a flush instead of being written at once.
    bool deferred = false;
    bool flushAtExit = false;
    // Held across a whole flush, so that two flushes never rename their files out of order.
    std::mutex writeMutex;

private:
    uint64_t m_loads = 0;
    std::map<uintptr_t, Hive> m_hives;
    std::map<uintptr_t, Handle> m_handles;
    uintptr_t m_nextHandle = 0x1000;
};

}  // namespace

namespace {

// Opens a key below hKey; a missing key is created (and the hive saved) when create is set.
LONG OpenKey(HKEY hKey, LPCSTR subKey, PHKEY result, bool create)
{
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Registry& reg = Registry::Instance();
    std::lock_guard lock(reg.mutex);
    uintptr_t root = 0;
    std::string path, display;
    if (!reg.Resolve(hKey, subKey, root, path, display)) return ERROR_INVALID_HANDLE;
    LONG rc = ERROR_SUCCESS;
    if (!reg.FindKey(root, path)) {
        if (!create) return ERROR_FILE_NOT_FOUND;
        reg.CreateKey(root, display);
        if (!reg.Changed(root)) rc = ERROR_WRITE_FAULT;
    }
    *result = reg.NewHandle(root, path);
    return rc;
}

}  // namespace

LONG RegCreateKey(HKEY hKey, LPCSTR subKey, PHKEY result) { return OpenKey(hKey, subKey, result, true); }

LONG RegOpenKey(HKEY hKey, LPCSTR subKey, PHKEY result) { return OpenKey(hKey, subKey, result, false); }

LONG RegCloseKey(HKEY hKey)
{
    Registry& reg = Registry::Instance();
    std::lock_guard lock(reg.mutex);
    return reg.CloseHandle(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegSetValueEx(HKEY hKey, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    if (!data && size > 0) return ERROR_INVALID_PARAMETER;
    Registry& reg = Registry::Instance();
    std::lock_guard lock(reg.mutex);
    uintptr_t root = 0;
    std::string path, display;
    if (!reg.Resolve(hKey, nullptr, root, path, display)) return ERROR_INVALID_HANDLE;
    Key* key = reg.FindKey(root, path);
    const bool existed = key != nullptr;
    if (!key) key = &reg.CreateKey(root, display);
    Value value;
    value.name = valueName ? valueName : "";
    value.type = type;
    if (size > 0) value.data.assign(data, data + size);
    if (type == REG_SZ) {
        // Text ends at its first NUL.
        const auto nul = std::find(value.data.begin(), value.data.end(), BYTE(0));
        value.data.erase(nul, value.data.end());
    }
    const std::string folded = FoldCase(value.name);
    // Setting a value to what it holds changes nothing, so nothing is written.
    if (existed) {
        const auto held = key->values.find(folded);
        if (held != key->values.end() && held->second.name == value.name && held->second.type == value.type &&
            held->second.data == value.data)
            return ERROR_SUCCESS;
    }
    key->values[folded] = std::move(value);
    return reg.Changed(root) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

LONG RegQueryValueEx(HKEY hKey, LPCSTR valueName, DWORD*, DWORD* type, BYTE* data, DWORD* size)
{
    if (data && !size) return ERROR_INVALID_PARAMETER;
    Registry& reg = Registry::Instance();
    std::lock_guard lock(reg.mutex);
    uintptr_t root = 0;
    std::string path, display;
    if (!reg.Resolve(hKey, nullptr, root, path, display)) return ERROR_INVALID_HANDLE;
    Key* key = reg.FindKey(root, path);
    if (!key) return ERROR_FILE_NOT_FOUND;
    auto it = key->values.find(FoldCase(valueName ? valueName : ""));
    if (it == key->values.end()) return ERROR_FILE_NOT_FOUND;
    const Value& value = it->second;
    const size_t needed = value.data.size() + (value.type == REG_SZ ? 1 : 0);
    if (type) *type = value.type;
    if (!data) {
        if (size) *size = static_cast<DWORD>(needed);
        return ERROR_SUCCESS;
    }
    if (*size < needed) {
        *size = static_cast<DWORD>(needed);
        return ERROR_MORE_DATA;
    }
    if (!value.data.empty()) std::memcpy(data, value.data.data(), value.data.size());
    if (value.type == REG_SZ) data[value.data.size()] = 0;
    *size = static_cast<DWORD>(needed);
    return ERROR_SUCCESS;
}

LONG RegDeleteValue(HKEY hKey, LPCSTR valueName)
{
    Registry& reg = Registry::Instance();
    std::lock_guard lock(reg.mutex);
    uintptr_t root = 0;
    std::string path, display;
    if (!reg.Resolve(hKey, nullptr, root, path, display)) return ERROR_INVALID_HANDLE;
    Key* key = reg.FindKey(root, path);
    if (!key || key->values.erase(FoldCase(valueName ? valueName : "")) == 0) return ERROR_FILE_NOT_FOUND;
    return reg.Changed(root) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

LONG RegDeleteTree(HKEY hKey, LPCSTR subKey)
{
    Registry& reg = Registry::Instance();
    std::lock_guard lock(reg.mutex);
    uintptr_t root = 0;
    std::string path, display;
    if (!reg.Resolve(hKey, subKey, root, path, display)) return ERROR_INVALID_HANDLE;
    if (path.empty()) return ERROR_INVALID_PARAMETER;
    Hive* hive = reg.GetHive(root);
    if (!hive->keys.count(path)) return ERROR_FILE_NOT_FOUND;
    const std::string prefix = path + "\\";
    for (auto it = hive->keys.begin(); it != hive->keys.end();) {
        if (it->first == path || it->first.rfind(prefix, 0) == 0)
            it = hive->keys.erase(it);
        else
            ++it;
    }
    return reg.Changed(root) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

LONG RegSetValue(HKEY hKey, LPCSTR subKey, DWORD type, LPCSTR data, DWORD)
{
    if (type != REG_SZ) return ERROR_INVALID_PARAMETER;
    HKEY key = nullptr;
    LONG rc = RegCreateKey(hKey, subKey, &key);
    if (rc != ERROR_SUCCESS) {
        if (key) RegCloseKey(key);
        return rc;
    }
    const std::string text = data ? data : "";
    rc = RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()));
    RegCloseKey(key);
    return rc;
}

namespace {

bool GetRawValue(HKEY root, const std::string& keyPath, const std::string& valueName, DWORD wantedType, std::vector<BYTE>& out)
{
    Registry& reg = Registry::Instance();
    std::lock_guard lock(reg.mutex);
    Hive* hive = reg.GetHive(reinterpret_cast<uintptr_t>(root));
    if (!hive) return false;
    auto key = hive->keys.find(FoldCase(NormalisePath(keyPath)));
    if (key == hive->keys.end()) return false;
    auto it = key->second.values.find(FoldCase(valueName));
    if (it == key->second.values.end() || it->second.type != wantedType) return false;
    out = it->second.data;
    return true;
}

}  // namespace

bool RegGetString(HKEY root, const std::string& keyPath, const std::string& valueName, std::string& out)
{
    std::vector<BYTE> data;
    if (!GetRawValue(root, keyPath, valueName, REG_SZ, data)) return false;
    out.assign(data.begin(), data.end());
    return true;
}

bool RegGetDword(HKEY root, const std::string& keyPath, const std::string& valueName, DWORD& out)
{
    std::vector<BYTE> data;
    if (!GetRawValue(root, keyPath, valueName, REG_DWORD, data) || data.size() != 4) return false;
    CByteReader in(data);
    out = in.U32LE();
    return true;
}

bool RegGetBinary(HKEY root, const std::string& keyPath, const std::string& valueName, std::vector<BYTE>& out)
{
    return GetRawValue(root, keyPath, valueName, REG_BINARY, out);
}

bool RegListSubKeys(HKEY root, const std::string& keyPath, std::vector<std::string>& names)
{
    names.clear();
    Registry& reg = Registry::Instance();
    std::lock_guard lock(reg.mutex);
    Hive* hive = reg.GetHive(reinterpret_cast<uintptr_t>(root));
    if (!hive) return false;
    const std::string folded = FoldCase(NormalisePath(keyPath));
    if (!folded.empty() && !hive->keys.count(folded)) return false;
    const std::string prefix = folded.empty() ? std::string() : folded + "\\";
    for (const auto& [path, key] : hive->keys) {
        if (path.empty() || path.rfind(prefix, 0) != 0) continue;
        const std::string rest = key.path.substr(prefix.size());
        if (rest.find('\\') == std::string::npos) names.push_back(rest);
    }
    return true;
}

bool RegListValues(HKEY root, const std::string& keyPath, std::vector<std::string>& names)
{
    names.clear();
    Registry& reg = Registry::Instance();
    std::lock_guard lock(reg.mutex);
    Key* key = reg.FindKey(reinterpret_cast<uintptr_t>(root), FoldCase(NormalisePath(keyPath)));
    if (!key) return false;
    for (const auto& [folded, value] : key->values) names.push_back(value.name);
    return true;
}

namespace {

constexpr uintptr_t kHiveRoots[] = {0x80000000u, 0x80000001u, 0x80000002u};

bool FlushHives(bool retryFailed)
{
    Registry& reg = Registry::Instance();
    std::lock_guard writing(reg.writeMutex);
    bool ok = true;
    for (const uintptr_t root : kHiveRoots) {
        std::string path;
        std::vector<BYTE> bytes;
        uint64_t load = 0, change = 0;
        {
            std::lock_guard lock(reg.mutex);
            if (!reg.TakeSnapshot(root, retryFailed, path, bytes, load, change)) continue;
        }
        // The file is written outside the registry's lock: readers and writers of values go on.
        if (WriteHiveFile(path, bytes)) {
            std::lock_guard lock(reg.mutex);
            reg.MarkWritten(root, load, change);
        } else {
            ok = false;
            std::fprintf(stderr, "kantorel: settings file %s could not be written: %s\n", path.c_str(),
                         std::strerror(errno));
        }
    }
    return ok;
}

void FlushAtExit() { FlushHives(true); }

}  // namespace

void RegDeferWrites(bool defer)
{
    Registry& reg = Registry::Instance();
    // What the exit flush uses is made before the flush is registered, so it is still there then
    // (objects made later are destroyed before the exit handlers registered earlier run).
    if (defer) (void)GetConfigFolder();
    {
        std::lock_guard lock(reg.mutex);
        reg.deferred = defer;
        if (defer && !reg.flushAtExit) {
            reg.flushAtExit = true;
            std::atexit(FlushAtExit);
        }
    }
    if (!defer) FlushHives(true);
}

bool RegFlush() { return FlushHives(true); }

void RegFlushOnIdle() { FlushHives(false); }

void RegReloadAll()
{
    // A restart writes what is pending first, as the program does at exit.
    Registry& reg = Registry::Instance();
    bool deferred = false;
    {
        std::lock_guard lock(reg.mutex);
        deferred = reg.deferred;
    }
    if (deferred) FlushHives(true);
    std::lock_guard lock(reg.mutex);
    reg.ForgetHives();
}

std::string RegHiveFilePath(HKEY root) { return Registry::HivePath(reinterpret_cast<uintptr_t>(root)); }

bool RegParseHiveBytes(HKEY root, const std::vector<BYTE>& bytes)
{
    Registry& reg = Registry::Instance();
    std::lock_guard lock(reg.mutex);
    Hive* hive = reg.GetHive(reinterpret_cast<uintptr_t>(root));
    if (!hive) return false;
    return ParseHive(bytes, *hive);
}

std::vector<BYTE> RegSerialiseHive(HKEY root)
{
    Registry& reg = Registry::Instance();
    std::lock_guard lock(reg.mutex);
    const Hive* hive = reg.GetHive(reinterpret_cast<uintptr_t>(root));
    return hive ? SerialiseHive(*hive) : std::vector<BYTE>();
}
