// Instrument templates: up to 256 named instrument set-ups (name, abbreviation, MIDI program,
// transposition, voice colour, percussion flag) with the two name sets their programs are shown in.
// Every score holds one list by value; staves refer to a template by index. New lists start from the
// user's "instemp.def", else from the program's "instemp.dat" (a text form); the score file carries
// the list in a binary form.
#pragma once

#include "platform/core/CString.h"
#include "res/strings/StringIds.h"  // IDS_NEW_TEMPLATE_NAME: the name of a new template

#include <istream>
#include <ostream>

class CQsnReadStream;
class CQsnWriteStream;

constexpr int MAX_INSTRUMENT_TEMPLATES = 256;
constexpr int INSTRUMENT_TEMPLATE_NAME_SIZE = 26;    // at most 25 characters
constexpr int INSTRUMENT_TEMPLATE_ABBREV_SIZE = 12;  // at most 11 characters
// Files older than this carry 4 more bytes after each template's program.
constexpr WORD QSN_VERSION_TEMPLATE_NO_PAD = 276;

struct tagInstrumentTemplate {
    SHORT number = 0;  // its own index in the list
    char name[INSTRUMENT_TEMPLATE_NAME_SIZE] = {};
    char abbreviation[INSTRUMENT_TEMPLATE_ABBREV_SIZE] = {};
    SHORT program = 0;
    SHORT transposition = 0;  // half tones added to the written pitch
    COLORREF color = 0;       // voice colour
    BYTE percussion = 0;
};

class CInstrumentTemplateList {
public:
    struct EmptyList {};

    // Count 0, then the user's template file, else the program's.
    CInstrumentTemplateList();
    // Count 0, no file read.
    explicit CInstrumentTemplateList(EmptyList) {}

    int GetCount() const { return m_count; }
    int GetInstrumentSet() const { return m_instrumentSet; }
    int GetDrumSet() const { return m_drumSet; }
    void SetInstrumentSet(int set) { m_instrumentSet = static_cast<SHORT>(set); }
    void SetDrumSet(int set) { m_drumSet = static_cast<SHORT>(set); }

    // The template at an index inside the list (nullptr outside).
    const tagInstrumentTemplate* GetAt(int index) const;
    tagInstrumentTemplate* GetAt(int index);

    // Files. The two loaders look in the user's data folder and in the program folder.
    bool LoadUserTemplates();
    bool LoadDefaultTemplates();
    bool SaveUserTemplates() const;
    bool LoadFromFile(const CString& path);
    bool SaveToFile(const CString& path) const;
    static CString GetUserTemplatesPath();
    static CString GetDefaultTemplatesPath();

    // Text form: a header line "count, instrument set, drum set," and one row per template
    //     "  i, "name\0...", "abbrev\0...", program, transposition, percussion, colour, "\000", "\000", 0,"
    // with name and abbreviation padded with full stops to 25 and 11 characters. The percussion
    // column is the sixth, which the plain form always writes as 0 and its readers skip: so files
    // without percussion templates read as before, and a row's flag replaces the flag of the
    // template it is read over (a kept flag would mark the row's new instrument). ReadText fails
    // on a header count of 0 or less, a row number out of sequence or more than 256 rows; the rows
    // read so far stay.
    bool ReadText(std::istream& in);
    bool WriteText(std::ostream& out) const;

    // Index of a new template set up by InitTemplate, or -1 when the list is full.
    int Add();
    // number = index, name and abbreviation "Piano", program 0, transposition 0, not percussion;
    // the colour stays.
    void InitTemplate(int index);

    CString GetName(int index) const;
    CString GetAbbreviation(int index) const;
    CString GetProgramName(int index) const;
    CString GetPercussionProgramName(int index) const;
    // Copy the text into the field, cut to the field's size.
    void SetName(int index, const CString& name);
    void SetAbbreviation(int index, const CString& abbreviation);

    // First index whose template equals other's template otherIndex in everything but the number.
    int IndexOfEqual(const CInstrumentTemplateList& other, int otherIndex) const;
    // map[i] := index in this list of other's template i, appending copies that are missing while
    // the list has room (else -1). map holds other.GetCount() entries.
    void Merge(const CInstrumentTemplateList& other, int* map);
    // First index with this program and exactly this name, or -1.
    int FindByProgramAndName(const CString& name, int program) const;

    // Score-file form. Name and abbreviation are written as their whole fields (26 and 12 bytes,
    // code 1); Read takes strings of any code and length and cuts them to the fields. Read returns
    // false (and marks the stream overrun) for a count that cannot be a template list.
    void Write(CQsnWriteStream& stream) const;
    bool Read(CQsnReadStream& stream);

    bool operator==(const CInstrumentTemplateList& other) const;

private:
    SHORT m_count = 0;
    SHORT m_instrumentSet = 0;
    SHORT m_drumSet = 0;
    tagInstrumentTemplate m_templates[MAX_INSTRUMENT_TEMPLATES];
};

// Copies text into a fixed field of size bytes: at most size - 1 characters, the rest zero-filled.
void CopyToField(char* field, size_t size, const char* text);
