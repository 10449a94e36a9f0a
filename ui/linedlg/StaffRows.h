// The staff rows of the system manager: copies of the staves of one part (name, abbreviation,
// instrument template, the programs of the four voices) that the dialog edits cell by cell and
// finally writes back into the staves through undoable edits. A vector is filled from a part or
// from one page line, merged, searched by main staff index and by name.
//
// Positions are checked: an operation on a position outside the vector does nothing (the getters
// answer an empty value, the searches -1).
#pragma once

#include "platform/core/CString.h"

#include <vector>

class CComboBox;
class CInstrumentTemplateList;
class CLineStaff;
class COperationTransaction;
class CPageLine;
class CPart;
class CStaff;

struct tagStaffRow {
    CStaff* staff = nullptr;        // not owned
    CLineStaff* lineStaff = nullptr;// the line staff showing the staff in the cursor's line, or null
    CString name;
    CString abbreviation;
    int instrumentTemplate = 0;
    int voicePrograms[4] = {};
    bool placed = false;            // placed in the cursor's page line
    bool ossia = false;

    // Staff, display name and abbreviation, template and the voices' programs.
    void SetFromStaff(CStaff* from);
    static tagStaffRow FromStaff(CStaff* from);
    static tagStaffRow FromLineStaff(CLineStaff* from);
};

class CStaffRowVector {
public:
    // The string that opens every name list.
    static constexpr unsigned kAddNewPart = 24607;

    // A row for every main staff of the part, in staff order.
    void FillFromPart(CPart* part);
    // A row for every line staff of the line whose staff is not an ossia staff; the part is the
    // first row's.
    void FillFromLine(CPageLine* line);
    // The part rows of the line rows' part, each placed row taking its line staff.
    void MergeLine(const CStaffRowVector& lineRows);
    void Clear();

    // Position of the row of the main staff index, or -1.
    int FindStaff(int mainIndex) const;
    // The row of the main index; one is made from the part's main staff when there is none, in
    // main-index order. -1 when the part has no such main staff.
    int InsertStaff(int mainIndex);
    // Takes the row out; false for a position outside.
    bool RemoveAt(int pos);

    bool SetPlaced(int pos, bool placed);
    CString GetName(int pos) const;
    CString GetAbbreviation(int pos) const;
    bool SetNames(int pos, const CString& abbreviation, const CString& name);
    bool SetAbbreviation(int pos, const CString& abbreviation);
    // -1 outside the vector or for a voice outside 0..3.
    int GetVoiceProgram(int pos, int voice) const;
    bool SetVoiceProgram(int pos, int voice, int program);
    CStaff* GetStaff(int pos) const;
    bool HasVisibleMeasure(int pos) const;
    const tagStaffRow* GetRow(int pos) const;
    tagStaffRow* GetRow(int pos);
    int GetCount() const { return static_cast<int>(m_rows.size()); }
    CPart* GetPart() const { return m_part; }

    // The part's grid may take another staff; it holds more than one.
    bool CanAddStaff() const;
    bool CanDeleteStaff() const;

    // The name list of a row: "Add New Part...", the rows' names (each once, ignoring case), the
    // templates' names.
    std::vector<CString> NameList(const CInstrumentTemplateList& templates) const;
    // The list into the combo box, its edit text the row's name.
    void FillNameList(CComboBox& combo, int pos, const CInstrumentTemplateList& templates) const;
    // The row takes the name: from another row of that name (ignoring case), else from the
    // template of that name. False when neither has it (the caller sets the name itself).
    bool MatchStaffName(int pos, const CString& text, const CInstrumentTemplateList& templates);
    // Writes the rows into the part's main staves (row i to the i-th): with names the template,
    // voice transpositions back to the template's, name and abbreviation; with programs each
    // voice's program. Every edit goes into the transaction.
    // With a target part the rows go to its main staves instead (a copy of the rows' part).
    void ApplyNames(COperationTransaction& transaction, bool names, bool programs, CPart* target = nullptr) const;

private:
    std::vector<tagStaffRow> m_rows;
    CPart* m_part = nullptr;
};

// The main (non-ossia) staves of a part, in order.
std::vector<CStaff*> MainStavesOf(const CPart* part);
