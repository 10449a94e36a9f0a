#include "app/shell/ScoreStructureCommand.h"

#include "platform/core/MessageBox.h"

namespace {
IScoreStructureTools* g_tools = nullptr;

// Clears the flag when the apply step ends, however it ends: a flag left set would keep every
// view treating itself as busy for the rest of the run.
class CFlagScope {
public:
    explicit CFlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~CFlagScope() { m_flag = false; }
    CFlagScope(const CFlagScope&) = delete;
    CFlagScope& operator=(const CFlagScope&) = delete;

private:
    bool& m_flag;
};
}  // namespace

void SetScoreStructureTools(IScoreStructureTools* tools) { g_tools = tools; }

IScoreStructureTools* GetScoreStructureTools() { return g_tools; }

bool CanRunScoreStructure() { return g_tools != nullptr; }

bool RunScoreStructureCommand(bool& structureChangeRunning)
{
    if (!g_tools)
        return false;
    std::unique_ptr<IScoreStructureDialog> dialog = g_tools->CreateDialog();
    if (!dialog)
        return false;
    std::map<int, CDocument*> documents;
    if (dialog->DoModal(documents) != IDOK)
        return false;
    auto list = std::make_unique<CMyList<CScrStrucDoc>>();
    dialog->BuildStructureList(documents, *list);
    {
        CFlagScope running(structureChangeRunning);
        std::unique_ptr<IScoreStructureEngine> engine = g_tools->CreateEngine();
        if (engine)
            engine->Apply(*list);
    }
    return true;
}
