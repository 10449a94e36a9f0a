/*
 * Holds tablature tunings in a map keyed by display name and moves them to and from a text file.
 * Loading clears the map and reads the program's file before the user's, so a later record
 * replaces an earlier one under the same key. Saving formats the records without the built-in mark
 * in memory and hands the bytes to one atomic write. Lookups by name or by keys work on the map
 * alone.
 */
#include "library/data/TabTemplates.h"

#include "library/data/LibraryFolders.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Path.h"

#include <istream>
#include <ostream>
#include <sstream>

CString CTabTemplateStore::DisplayName(const CString& storedName)
{
    CString name = storedName;
    name.Replace('_', ' ');
    return name;
}

CString CTabTemplateStore::StoredName(const CString& displayName)
{
    std::string name = displayName.str();
    // These are the characters at which operator>> ends a word, so a name with blanks is read back
    // as one word.
    for (char& c : name)
        if (c == ' ' || (c >= '\t' && c <= '\r'))
            c = '_';
    return CString(name);
}

void CTabTemplateStore::LoadTabTemplates()
{
    m_templates.clear();
    ReadTabTemplates(LibraryFilePath(GetLibraryProgramFolder(), kTabTemplatesFile), true);
    ReadTabTemplates(LibraryFilePath(GetLibraryUserDataFolder(), kTabTemplatesFile), false);
}

bool CTabTemplateStore::ReadTabTemplates(const CString& path, bool builtIn)
{
    constexpr size_t kMaxTemplateBytes = size_t{1} << 20;
    const std::optional<std::string> text = ReadLibraryFile(path, kMaxTemplateBytes);
    // A file that cannot be read is not a format error, hence true.
    if (!text)
        return true;
    std::istringstream in(*text);
    return ReadTabTemplates(in, builtIn);
}

bool CTabTemplateStore::ReadTabTemplates(std::istream& in, bool builtIn)
{
    while (in.good()) {
        std::string word;
        // Running out of words between two templates is the normal end.
        if (!(in >> word) || word.empty())
            return true;
        tagTabTemplate t;
        t.name = CString(word);
        t.builtIn = builtIn;
        if (!(in >> t.count) || t.count < 1 || t.count > tagTabTemplate::kMaxStrings)
            return false;
        for (int i = 0; i < t.count; ++i) {
            int32_t pitch = -1;
            if (!(in >> pitch) || pitch < 0 || pitch > 127)
                return false;
            t.pitches.push_back(pitch);
        }
        // std::move is only a cast, so the name is still whole when the key is built: "Open_G"
        // goes in under "Open G".
        m_templates[DisplayName(t.name).str()] = std::move(t);
    }
    return true;
}

void CTabTemplateStore::WriteTabTemplates(std::ostream& out) const
{
    for (const auto& [display, t] : m_templates) {
        if (t.builtIn)
            continue;
        // The name comes out as one word even when the record holds it with blanks.
        out << StoredName(DisplayName(t.name)).str() << ' ' << t.count;
        for (int i = 0; i < t.count && i < static_cast<int>(t.pitches.size()); ++i)
            out << ' ' << t.pitches[static_cast<size_t>(i)];
        out << '\n';
    }
}

bool CTabTemplateStore::SaveTabTemplates() const
{
    const CString path = LibraryFilePath(GetLibraryUserDataFolder(), kTabTemplatesFile);
    if (path.IsEmpty())
        return false;
    std::ostringstream out;
    WriteTabTemplates(out);
    const std::string bytes = out.str();
    return WriteFileAtomically(path, bytes.data(), bytes.size());
}

const tagTabTemplate* CTabTemplateStore::Find(const CString& displayName) const
{
    const auto it = m_templates.find(displayName.str());
    return it == m_templates.end() ? nullptr : &it->second;
}

CString CTabTemplateStore::FindMatchingName(const int32_t* pitches, int count) const
{
    for (const auto& [display, t] : m_templates) {
        // The size test keeps the loop below inside pitches.
        if (t.count != count || static_cast<int>(t.pitches.size()) < count)
            continue;
        bool same = true;
        for (int i = 0; i < count && same; ++i)
            same = t.pitches[static_cast<size_t>(i)] == pitches[i];
        if (same)
            return CString(display);
    }
    return CString();
}
