// What a paste carries besides the association map: option bytes chosen by the caller, the target
// instrument template for each source template with a count per template, the translation of the
// source's text styles to the target's, and the target styles that the pasted texts use. One
// object serves a whole paste; the bars, staves, measures and elements read the parts they need.
#pragma once

#include "platform/core/Types.h"

#include <array>
#include <map>
#include <set>

struct CPasteContext {
    static constexpr int kFlagCount = 7;
    static constexpr int kTemplateCount = 256;
    // Option bytes 0..6. Clefs and keys come along with byte 4, or with bytes 1 and 3 together.
    // Byte 6: each target measure's music is deleted before the paste (its clefs stay).
    enum Flag { FLAG_1 = 1, FLAG_3 = 3, FLAG_CLEFS = 4, FLAG_5 = 5, FLAG_CLEAR_TARGETS = 6 };

    std::array<BYTE, kFlagCount> flags{};
    // Target instrument template by source template; -1 where none was chosen.
    std::array<int, kTemplateCount> templateMap;
    // How many target measures of each (target) template the paste has taken.
    std::array<int, kTemplateCount> templateCounts{};
    // Templates outside 0..255 (no template, or a foreign table), counted apart.
    int otherTemplateCount = 0;
    // Source text style -> target text style.
    std::map<int, int> styleMap;
    // Target text styles that pasted elements use.
    std::set<int> usedStyles;

    CPasteContext() { templateMap.fill(-1); }

    bool GetFlag(int n) const { return n >= 0 && n < kFlagCount && flags[static_cast<size_t>(n)] != 0; }
    void SetFlag(int n, bool on)
    {
        if (n >= 0 && n < kFlagCount) flags[static_cast<size_t>(n)] = on ? 1 : 0;
    }
    // Whether clefs and key signatures are pasted.
    bool PastesClefs() const { return GetFlag(FLAG_CLEFS) || (GetFlag(FLAG_1) && GetFlag(FLAG_3)); }
    // The target template of a source template: the chosen one, else the source itself; a source
    // outside the tables maps to itself.
    int MapTemplate(int source) const
    {
        if (source < 0 || source >= kTemplateCount) return source;
        const int target = templateMap[static_cast<size_t>(source)];
        return target >= 0 ? target : source;
    }
    void SetTemplateTarget(int source, int target)
    {
        if (source >= 0 && source < kTemplateCount) templateMap[static_cast<size_t>(source)] = target;
    }
    // Counts a template; one outside the tables goes to the count apart.
    void CountTemplate(int index)
    {
        if (index >= 0 && index < kTemplateCount) ++templateCounts[static_cast<size_t>(index)];
        else ++otherTemplateCount;
    }
    int GetTemplateCount(int index) const
    {
        return index >= 0 && index < kTemplateCount ? templateCounts[static_cast<size_t>(index)] : otherTemplateCount;
    }
    void ClearTemplateCounts()
    {
        templateCounts.fill(0);
        otherTemplateCount = 0;
    }
    // The target style of a source style (0 when the map lacks it), noted as used.
    int TakeStyle(int source)
    {
        const auto mapped = styleMap.find(source);
        const int style = mapped != styleMap.end() ? mapped->second : 0;
        usedStyles.insert(style);
        return style;
    }
};
