/*
 * Walks the chunks of a measure and stores text sizes in them: a width for each lyric that is not
 * empty, and the block size for each text element.
 */
#include "score/elements/TextMeasuring.h"

#include "score/elements/TextChunk.h"
#include "score/elements/VerticalEventChunk.h"
#include "score/model/Measure.h"
#include "score/model/TextMeasurer.h"

int MeasureLyric(const tagVeLyric& lyric, ITextMeasurer& measurer, const CETextStyleMgr* styles)
{
    // The two placeholders are compared with the whole text, so "-" gives 0 while a syllable such
    // as "la-" is measured in full.
    if (lyric.empty || lyric.text == "_" || lyric.text == "-") return 0;
    return measurer.GetTextWidth(TextStyleFont(styles, ResolveTextStyle(styles, kLyricTextStyle), 100), lyric.text);
}

void MeasureLyrics(CVerticalEventChunk& event, ITextMeasurer& measurer, const CETextStyleMgr* styles)
{
    for (int verse = 0; verse < event.GetLyricCount(); ++verse) {
        const tagVeLyric lyric = event.GetLyric(verse);
        if (lyric.empty) continue;   // an empty record keeps width 0
        event.SetLyricWidth(verse, MeasureLyric(lyric, measurer, styles));
    }
}

void MeasureTextsOf(CMeasure& measure, ITextMeasurer& measurer, const CETextStyleMgr* styles)
{
    for (int i = 0; i < measure.GetChunkCount(); ++i) {
        CMeasureChunk* chunk = measure.GetChunk(i);
        // The tag selects the branch and the cast confirms the class, so a chunk whose class does
        // not fit its tag is passed over.
        if (chunk->GetTag() == TAG_VERT) {
            if (auto* event = dynamic_cast<CVerticalEventChunk*>(chunk)) MeasureLyrics(*event, measurer, styles);
        } else if (chunk->GetTag() == TAG_TEXT) {
            if (auto* text = dynamic_cast<CTextChunk*>(chunk)) text->MeasureText(measurer, styles);
        }
    }
}
