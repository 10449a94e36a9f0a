/*
 * Keeps named drum maps in a container keyed by display name and moves them to and from a text
 * file in the user's library folder. The reader splits the text at white space, so names are
 * written with underscores and each key as one character that is not white space. Loading replaces
 * the whole store and falls back to a default record when the file cannot be read or its
 * dimensions differ; saving writes the whole store back.
 */
#include "library/data/DrumSetTemplates.h"

#include "library/data/LibraryFolders.h"
#include "platform/core/AtomicFile.h"
#include "platform/core/Path.h"
#include "platform/core/StringTable.h"
#include "res/strings/StringIds.h"

#include <istream>
#include <ostream>
#include <sstream>
#include <stdexcept>

// Underscores and spaces share one display name, so Rock_Kit and Rock Kit are the same template.
CString CDrumSetTemplateStore::DisplayName(const CString& storedName)
{
    CString name = storedName;
    name.Replace('_', ' ');
    return name;
}

CString CDrumSetTemplateStore::StoredName(const CString& displayName)
{
    std::string name = displayName.str();
    for (char& c : name)
        if (c == ' ' || (c >= '\t' && c <= '\r'))
            c = '_';
    return CString(name);
}

// A white-space key would be skipped by the reader and shift the later keys of the record, while 0
// is read back as an ordinary character.
unsigned char CDrumSetTemplateStore::StoredKey(BYTE key)
{
    if (key == ' ' || (key >= '\t' && key <= '\r') || key > 127)
        return 0;
    return key;
}

void CDrumSetTemplateStore::AddDefaultRecord()
{
    const CString name = LoadStringText(IDS_DEFAULT_TEMPLATE);
    tagDrumSetTemplate record;
    record.name = name;
    m_templates[name.str()] = record;
}

void CDrumSetTemplateStore::LoadDrumSetTemplates()
{
    m_templates.clear();
    const CString path = LibraryFilePath(GetLibraryUserDataFolder(), kDrumSetTemplatesFile);
    constexpr size_t kMaxTemplateBytes = size_t{4} << 20;
    const std::optional<std::string> text = ReadLibraryFile(path, kMaxTemplateBytes);
    if (!text) {
        AddDefaultRecord();
        return;
    }
    std::istringstream in(*text);
    ReadDrumSetTemplates(in);
}

void CDrumSetTemplateStore::ReadDrumSetTemplates(std::istream& in)
{
    try {
        int first = 0, rows = 0, positions = 0;
        in >> first >> rows;
        // The first number is read but not used; dimensions other than those of CDrumMap end in
        // the default record through the catch below.
        if (!in || rows != CDrumMap::kRows)
            throw std::runtime_error("drum set templates: rows");
        in >> positions;
        if (!in || positions != CDrumMap::kPositions)
            throw std::runtime_error("drum set templates: positions");
        while (in.good()) {
            std::string word;
            if (!(in >> word) || word.empty())
                break;
            tagDrumSetTemplate record;
            record.name = CString(word);
            for (int i = 0; i < CDrumMap::kBytes; ++i) {
                char c = 0;
                if (!(in >> c))
                    return;  // cut short: dropped
                const auto key = static_cast<unsigned char>(c);
                // Keys are laid out row after row: i equal to kPositions is row 1, position 0.
                record.map.Set(i / CDrumMap::kPositions, i % CDrumMap::kPositions, key > 127 ? 0 : key);
            }
            // A later record with the same display name replaces the earlier one.
            m_templates[DisplayName(record.name).str()] = record;
        }
    } catch (const std::exception&) {
        AddDefaultRecord();
    }
}

void CDrumSetTemplateStore::WriteDrumSetTemplates(std::ostream& out) const
{
    out << 0 << '\n' << CDrumMap::kRows << '\n' << CDrumMap::kPositions;
    for (const auto& [display, record] : m_templates) {
        out << '\n' << StoredName(DisplayName(record.name)).str();
        for (int i = 0; i < CDrumMap::kBytes; ++i)
            out << ' ' << static_cast<char>(StoredKey(record.map.Bytes()[i]));
    }
}

bool CDrumSetTemplateStore::SaveDrumSetTemplates() const
{
    const CString path = LibraryFilePath(GetLibraryUserDataFolder(), kDrumSetTemplatesFile);
    if (path.IsEmpty())
        return false;
    // The text is complete in memory before the file is touched.
    std::ostringstream out;
    WriteDrumSetTemplates(out);
    const std::string bytes = out.str();
    return WriteFileAtomically(path, bytes.data(), bytes.size());
}

// The pointer leads into the store and ends when the templates are loaded again.
const tagDrumSetTemplate* CDrumSetTemplateStore::Find(const CString& displayName) const
{
    const auto it = m_templates.find(displayName.str());
    return it == m_templates.end() ? nullptr : &it->second;
}

CString CDrumSetTemplateStore::FindDrumSetTemplateName(const CDrumMap& map) const
{
    for (const auto& [display, record] : m_templates)
        if (record.map == map)
            return CString(display);
    return CString();
}
