// A controller element as the MIDI model makes one, only its value record, for the score tier's
// tests (which cannot link the MIDI model): registered as the MIDI element maker it lets the
// score's edits that make controller elements run.
#pragma once

#include "score/elements/MeasureChunk.h"
#include "score/model/Measure.h"
#include "score/model/ScoreTags.h"
#include "undo/ops/ElementValueOperations.h"
#include "undo/ops/MeasureChunkOperations.h"

#include <memory>
#include <vector>

class CFakeController : public CMeasureChunk, public IMidiChunkValues {
public:
    explicit CFakeController(DWORD id) : CMeasureChunk(MakeTag("ctrl"), id) {}
    tagMidiChunkValues GetValues() const override { return m_values; }
    void SetValues(const tagMidiChunkValues& values) override { m_values = values; }
    UINT GetToolId() const override { return 0; }

    // Registers the stand-in as the maker of controller elements for the scope's lifetime.
    struct Maker {
        Maker()
        {
            SetMidiMeasureChunkMaker([](DWORD tag, DWORD id, int) -> std::unique_ptr<CMeasureChunk> {
                return tag == MakeTag("ctrl") ? std::make_unique<CFakeController>(id) : nullptr;
            });
        }
        ~Maker() { SetMidiMeasureChunkMaker(nullptr); }
        Maker(const Maker&) = delete;
        Maker& operator=(const Maker&) = delete;
    };

private:
    tagMidiChunkValues m_values;
};
