// The markers a ruler shows, looked up by id for the ruler tests.
#pragma once

#include "view/ScoreRuler.h"

#include <vector>

namespace ruler_markers {

// The markers' ids in the ruler's order.
inline std::vector<int> Ids(const CScoreRuler& ruler)
{
    std::vector<int> ids;
    for (const CScoreRuler::Marker& m : ruler.GetMarkers()) ids.push_back(m.id);
    return ids;
}

// The marker with the id, or null.
inline const CScoreRuler::Marker* FindMarker(const CScoreRuler& ruler, int id)
{
    for (const CScoreRuler::Marker& m : ruler.GetMarkers())
        if (m.id == id) return &m;
    return nullptr;
}

}  // namespace ruler_markers
