// The system templates table read from "SysTempl.dat" in the program folder, and its copy into the
// staff layout of the new-score dialog.
//
// SysTempl.dat is a text file of whitespace-separated tokens: the template count (at most 20
// are kept), then per template its name, second name (a template score file in the program
// folder), score value, part value, row count, fourth value, a token that is "T" or not, a token
// that is "P" or not, then row count rows of: five integers (score byte, part byte, shared byte,
// score word, part word), a code token (see ParseCode) and two integers.
#pragma once

#include "platform/core/CString.h"

#include <array>

struct CSystemTemplateRow {
    int scoreByte = 0;
    int partByte = 0;
    int sharedByte = 0;
    int scoreWord = 0;
    int partWord = 0;
    int code = 0;
    int value1 = 0;
    int value2 = 0;
};

struct CSystemTemplate {
    static constexpr int kMaxRows = 32;

    CString name;
    CString secondName;
    int scoreValue = 0;
    int partValue = 0;
    // Rows held (0 to 32): a file row count beyond 32 keeps the first 32 rows.
    int rowCount = 0;
    int fourthValue = 0;
    bool tFlag = false;
    bool pFlag = false;
    std::array<CSystemTemplateRow, kMaxRows> rows{};
};

class CSystemTemplates {
public:
    static constexpr int kMaxTemplates = 20;

    // Reads "SysTempl.dat" from the program folder.
    CSystemTemplates();
    explicit CSystemTemplates(const CString& path);

    // Reads the file; a file that cannot be opened leaves the table empty. A truncated or garbled
    // file keeps the templates read whole before the damage.
    void Load(const CString& path);
    // Parses file content (what Load reads).
    void Parse(const std::string& content);

    int GetCount() const { return m_count; }
    // The template at the index; null when out of range.
    const CSystemTemplate* GetAt(int index) const;
    // The first template whose name equals the text exactly; -1 when none.
    int FindByName(const CString& name) const;

    // A token of exactly 6 characters gives a 16-bit value from the hexadecimal digits at positions
    // 2 to 5 (bits 12-15 down to 0-3); any other character counts 0. Other lengths give 0.
    static WORD ParseCode(const std::string& token);

private:
    std::array<CSystemTemplate, kMaxTemplates> m_templates{};
    int m_count = 0;
};

// The system type of the new-score dialog: a header value, a row count and a fourth value, then
// 100 staff rows.
class CSystemTypeLayout {
public:
    static constexpr int kMaxRows = 100;

    struct Row {
        BYTE first = 0;
        BYTE second = 0;
        WORD value = 0;
        WORD code = 0;
        DWORD value1 = 0;
        DWORD value2 = 0;
    };

    // Copies template n into the layout: kind 1 takes the part values, other kinds the score values;
    // the rows after the template's are filled with the default row. False (layout unchanged) when
    // the index is out of range.
    bool LoadTemplate(const CSystemTemplates& templates, int index, int kind);

    WORD m_header = 0;
    WORD m_rowCount = 1;
    WORD m_fourth = 3;
    std::array<Row, kMaxRows> m_rows{};
};
