// A scope in which the bars' time passes wait: while one lives on this thread, CSystem::RecalcTimes
// does nothing. A load that adds many elements to measures (each addition would recompute its
// bar) takes one, and computes every bar's times once after it has ended.
#pragma once

class CBarTimesDeferral {
public:
    CBarTimesDeferral();
    ~CBarTimesDeferral();
    CBarTimesDeferral(const CBarTimesDeferral&) = delete;
    CBarTimesDeferral& operator=(const CBarTimesDeferral&) = delete;

    // Whether a scope lives on this thread.
    static bool IsActive();
};

// A scope in which a load builds its staves' spanning elements, before the walk at its end places
// the voices of every event once more: a beamed stem that is the only voice of its event then leaves
// that event's voice placement to the walk (what its beam's stem end would place is overwritten
// unread: a lone voice stays at its event's left edge, and only accidentals' columns would change).
class CLoadVoicePlacementDeferral {
public:
    CLoadVoicePlacementDeferral();
    ~CLoadVoicePlacementDeferral();
    CLoadVoicePlacementDeferral(const CLoadVoicePlacementDeferral&) = delete;
    CLoadVoicePlacementDeferral& operator=(const CLoadVoicePlacementDeferral&) = delete;

    static bool IsActive();
};

class CMeasure;
class CSystem;

// A scope in which a change inside one measure recomputes that measure's times only (and the
// rhythm checks of the bar when its length or the measure's check changes), as the whole bar's pass
// would leave them while the bar's other measures hold what that pass last gave them. A writer that
// fills bar after bar takes one: the conversion of MIDI to a score. A measure whose event was set to
// an asked time other than its computed one (CMeasure's note and rest insertion) makes its bar's next
// pass a whole one again.
class CBarTimesByMeasure {
public:
    CBarTimesByMeasure();
    ~CBarTimesByMeasure();
    CBarTimesByMeasure(const CBarTimesByMeasure&) = delete;
    CBarTimesByMeasure& operator=(const CBarTimesByMeasure&) = delete;

    static bool IsActive();
    // The bar's times after a change inside the measure (a whole pass outside a scope).
    static void RecalcAfterChangeIn(CSystem& bar, CMeasure& measure);
    // An event of the measure was given a start time other than its computed one.
    static void NoteForcedTime(const CSystem* bar, const CMeasure* measure);
};
