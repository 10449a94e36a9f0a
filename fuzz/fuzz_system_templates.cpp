// The system templates file "SysTempl.dat" and the layout copied from each template.
#include "app/settings/SystemTemplates.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CSystemTemplates templates(CString("/nonexistent/SysTempl.dat"));
    templates.Parse(std::string(reinterpret_cast<const char*>(data), size));
    CSystemTypeLayout layout;
    for (int i = -1; i <= templates.GetCount(); ++i) {
        layout.LoadTemplate(templates, i, 0);
        layout.LoadTemplate(templates, i, 1);
        if (const CSystemTemplate* t = templates.GetAt(i)) templates.FindByName(t->name);
    }
    return 0;
}
