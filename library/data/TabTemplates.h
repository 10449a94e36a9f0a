// Named tunings of custom tablature staves. Built-in ones come from "tab_templates.dat" in the
// program folder, the user's own from the file of the same name in the user data folder; a user
// template hides a built-in one of the same display name. The file is text, one template a line:
// the name (blanks written as underscores), the number of strings and that many MIDI keys.
#pragma once

#include "platform/core/CString.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

constexpr const char* kTabTemplatesFile = "tab_templates.dat";

struct tagTabTemplate {
    static constexpr int kMaxStrings = 20;
    CString name;                  // as stored: blanks written as underscores
    int32_t count = 0;             // 1 .. 20 once read
    std::vector<int32_t> pitches;  // count MIDI keys 0 .. 127, string 1 first
    bool builtIn = false;          // read from the program folder's file
    bool operator==(const tagTabTemplate&) const = default;
};

class CTabTemplateStore {
public:
    // Ordered by byte-wise comparison of the display names.
    using Map = std::map<std::string, tagTabTemplate>;

    // The display name of a stored name (underscores as blanks) and back.
    static CString DisplayName(const CString& storedName);
    static CString StoredName(const CString& displayName);

    // Empties the store, reads the program folder's file as built-in, then the user's file.
    void LoadTabTemplates();
    // Adds the templates of a file; a file that does not open adds nothing. Reading stops at the
    // first template whose count lies outside 1 .. 20 or whose keys are not numbers 0 .. 127 (and at
    // a name without its numbers); the templates before it stay. False when it stopped so.
    bool ReadTabTemplates(const CString& path, bool builtIn);
    bool ReadTabTemplates(std::istream& in, bool builtIn);
    // Writes the templates that are not built-in, in store order; the user's file is replaced
    // whole or kept (false, nothing reported).
    void WriteTabTemplates(std::ostream& out) const;
    bool SaveTabTemplates() const;

    // The record of a display name; a missing one is inserted empty.
    tagTabTemplate& operator[](const CString& displayName) { return m_templates[displayName.str()]; }
    const tagTabTemplate* Find(const CString& displayName) const;
    const Map& Templates() const { return m_templates; }
    void Clear() { m_templates.clear(); }

    // The display name of the first template, in store order, with exactly this count and these
    // first count keys; empty when none matches.
    CString FindMatchingName(const int32_t* pitches, int count) const;

private:
    Map m_templates;
};
