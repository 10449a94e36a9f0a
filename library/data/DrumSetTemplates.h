// Named drum maps kept in "drumset_templates.dat" in the user data folder. The file is text: the
// numbers 0, 5 and 25 on their own lines, then per template a line with the name (blanks written as
// underscores) and the 125 keys, each a blank and the key as one raw byte.
#pragma once

#include "platform/core/CString.h"
#include "score/stream/DrumMap.h"

#include <iosfwd>
#include <map>
#include <string>

constexpr const char* kDrumSetTemplatesFile = "drumset_templates.dat";

struct tagDrumSetTemplate {
    CString name;  // as stored: blanks written as underscores
    CDrumMap map;  // a new record holds the default map
};

class CDrumSetTemplateStore {
public:
    using Map = std::map<std::string, tagDrumSetTemplate>;

    static CString DisplayName(const CString& storedName);
    // Blanks and other white space become underscores, so that the name reads back as one word.
    static CString StoredName(const CString& displayName);
    // The byte a key is written as: keys the reader cannot tell from white space (9-13, 32) and
    // keys above 127 are written as 0, no drum.
    static unsigned char StoredKey(BYTE key);

    // Empties the store and reads the user's file. A file that does not open, or whose header is
    // not 0 5 25, gives the record "<default>" with the default map after what was read.
    void LoadDrumSetTemplates();
    // Adds the templates of a stream. Key bytes above 127 read as 0; a template cut short is
    // dropped and ends the reading.
    void ReadDrumSetTemplates(std::istream& in);
    // Whole store; the user's file is replaced whole or kept (false, nothing reported).
    void WriteDrumSetTemplates(std::ostream& out) const;
    bool SaveDrumSetTemplates() const;

    // The display name of the first template (name order) whose map equals this one; empty when
    // none does.
    CString FindDrumSetTemplateName(const CDrumMap& map) const;

    tagDrumSetTemplate& operator[](const CString& displayName) { return m_templates[displayName.str()]; }
    const tagDrumSetTemplate* Find(const CString& displayName) const;
    const Map& Templates() const { return m_templates; }
    void Clear() { m_templates.clear(); }

private:
    void AddDefaultRecord();

    Map m_templates;
};
