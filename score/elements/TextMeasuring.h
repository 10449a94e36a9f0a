// Measuring the texts of a measure for the layout: the widths of lyric syllables (in the score's
// lyric style) and the blocks of text elements, at zoom 100.
#pragma once

class CETextStyleMgr;
class CMeasure;
class CVerticalEventChunk;
class ITextMeasurer;
struct tagVeLyric;

// The lyric style of the score's table (style 0 when the table has none).
constexpr int kLyricTextStyle = 1;

// Width of a syllable; "_" and "-" take no room.
int MeasureLyric(const tagVeLyric& lyric, ITextMeasurer& measurer, const CETextStyleMgr* styles);
// Stores the width of every verse of the event.
void MeasureLyrics(CVerticalEventChunk& event, ITextMeasurer& measurer, const CETextStyleMgr* styles);
// Lyrics of every vertical event and every text element of the measure.
void MeasureTextsOf(CMeasure& measure, ITextMeasurer& measurer, const CETextStyleMgr* styles);
