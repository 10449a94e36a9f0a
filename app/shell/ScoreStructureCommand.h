// The "Score Structure" command (32820, Shift+S, handled by the main frame): the user rearranges
// the parts, staves and voices of the open documents in the score structure dialog, and the
// structure engine applies the result. Dialog and engine are tools of their own; until they are
// registered the command is disabled.
#pragma once

#include "app/shell/ScoreStructureData.h"

#include <map>
#include <memory>

class CDocument;

constexpr UINT ID_SCORE_STRUCTURE = 32820;

// The score structure dialog.
class IScoreStructureDialog {
public:
    virtual ~IScoreStructureDialog() = default;
    // Runs modally without parent; fills the map from document number to document.
    virtual INT_PTR DoModal(std::map<int, CDocument*>& documents) = 0;
    // After OK: fills the empty list from the dialog's result and the map.
    virtual void BuildStructureList(const std::map<int, CDocument*>& documents, CMyList<CScrStrucDoc>& list) = 0;
};

// The engine that creates the documents of a structure list.
class IScoreStructureEngine {
public:
    virtual ~IScoreStructureEngine() = default;
    virtual int Apply(CMyList<CScrStrucDoc>& list) = 0;
};

class IScoreStructureTools {
public:
    virtual ~IScoreStructureTools() = default;
    virtual std::unique_ptr<IScoreStructureDialog> CreateDialog() = 0;
    virtual std::unique_ptr<IScoreStructureEngine> CreateEngine() = 0;
};

// The registered tools (not owned); null: absent.
void SetScoreStructureTools(IScoreStructureTools* tools);
IScoreStructureTools* GetScoreStructureTools();

// Whether the command can run (its update handler enables it by this).
bool CanRunScoreStructure();

// Runs the command. structureChangeRunning (the application's flag) is set while the engine
// applies the list and cleared afterwards, also when the engine throws (the exception goes on).
// Answers whether a list was applied.
bool RunScoreStructureCommand(bool& structureChangeRunning);
