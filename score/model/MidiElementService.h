// What the staff asks of the MIDI elements kept in its measures: the track-name element that
// mirrors its name, and the controller elements that set its pan. The MIDI model makes those
// elements and registers its service here; without one the staff leaves them alone.
#pragma once

#include "platform/core/CString.h"
#include "platform/core/Types.h"

#include <memory>

class CMeasure;
class CMeasureChunk;
class COperationTransaction;

class IMidiElementService {
public:
    virtual ~IMidiElementService() = default;
    // The text of a text element ('meta' of a text kind).
    virtual CString GetElementText(const CMeasureChunk& element) const = 0;
    // Recorded with a history, applied at once (and its MIDI event regenerated) otherwise.
    virtual void ChangeElementText(CMeasureChunk& element, COperationTransaction* transaction, const CString& text) = 0;
    // A text element of the kind at the time, inserted with the id; null when none arrived.
    virtual CMeasureChunk* InsertTextElement(COperationTransaction* transaction, CMeasure* measure, DWORD id, int kind, int time,
                                             const CString& text) = 0;
    // A controller element for the voice, inserted with the id; null when none arrived.
    virtual CMeasureChunk* InsertControlElement(COperationTransaction* transaction, CMeasure* measure, DWORD id, int time, int voice,
                                                int controller, int value) = 0;
};

void SetMidiElementService(IMidiElementService* service);
IMidiElementService* GetMidiElementService();
