/*
 * Keeps a chord record together with a display mode and turns them, with document settings, into
 * screen items, link points, pasted copies and stream data. Settings are reached through
 * GetDocProperties, which may give null, so the getters that read them carry their own defaults.
 * ComputeExtent measures the symbol from those getters, BuildMeasureItems makes an item of the
 * result, and BuildLinkPoints later looks that item up, so items must exist before points. Edits
 * go through a transaction when it has a history and straight to the members when it has none.
 * WriteBody and Read must keep the same field order.
 */
#include "score/elements/GuitarChordChunk.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "render/layout/ScreenItem.h"
#include "score/model/Measure.h"
#include "score/stream/QsnStream.h"
#include "undo/core/OperationTransaction.h"
#include "undo/core/PasteAssociationsMap.h"
#include "undo/ops/SymbolOperations.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kCentimetre = 28.346456692913385;   // score units per staff-space unit of the diagram
constexpr int kStringSpacing = 18;
// The item measures the name in the font of this base height, whatever the appearance.
constexpr double kItemFontBase = 10.0;

} // namespace

// ---------------------------------------------------------------------------------------------
// The element

CGuitarChordChunk::CGuitarChordChunk() : CGuitarChordChunk(0) {}

CGuitarChordChunk::CGuitarChordChunk(DWORD id) : CMeasureSimplePosChunk(TAG_GUCH, id, kDefaultPlacement)
{
    m_chord.diagramSize = CGuitarChunkData::kDefaultSize;
}

void CGuitarChordChunk::SetChord(const CGuitarChunkData& chord)
{
    m_chord = chord;
    m_chord.NormalizeDiagram();
}

// Normalizing works on a copy because the caller's record is const. The recorded route then ends
// with the same bytes that SetChord leaves on the direct route.
void CGuitarChordChunk::ChangeChord(COperationTransaction* transaction, const CGuitarChunkData& chord, BYTE displayMode)
{
    if (transaction && transaction->HasHistory()) {
        // The record is stored as SetChord would store it.
        CGuitarChunkData normalized = chord;
        normalized.NormalizeDiagram();
        transaction->Add(std::make_unique<COpGuitarChordChunkChange>(this, normalized, displayMode));
        return;
    }
    SetChord(chord);
    m_displayMode = displayMode;
}

IPropertiesOwner* CGuitarChordChunk::GetDocProperties() const
{
    // Inside a measure the base class finds the settings; outside one only the owner given to
    // SetPropertiesOwner is left, and that starts as null.
    return GetMeasure() ? CMeasureSimplePosChunk::GetDocProperties() : m_propertiesOwner;
}

int CGuitarChordChunk::GetAppearance() const
{
    // Modes are one higher than appearances so that 0 can mean "no choice of its own": mode 3
    // gives appearance 2, the name only.
    if (m_displayMode >= 1 && m_displayMode <= 4) return m_displayMode - 1;
    const IPropertiesOwner* properties = GetDocProperties();
    const int setting = properties ? properties->GetInt(PROP_CHORD_APPEARANCE) : 0;
    // A document setting outside 0..3 falls back to 0, name and diagram, so callers can rely on
    // the range.
    return setting >= 0 && setting <= 3 ? setting : 0;
}

void CGuitarChordChunk::GetChordName(CString& name) const
{
    const IPropertiesOwner* properties = GetDocProperties();
    // Without settings the long form is used.
    const bool longForm = properties ? properties->GetBool(PROP_CHORD_LONG_NAMES) : true;
    m_chord.BuildChordName(name, longForm);
}

int CGuitarChordChunk::GetDiagramScale() const
{
    const IPropertiesOwner* properties = GetDocProperties();
    const int scale = properties ? properties->GetInt(PROP_CHORD_SCALE) : 100;
    // Zero and negative settings count as unset and give 100; only positive ones are clamped, so 5
    // becomes 10 and 900 becomes 500.
    return scale <= 0 ? 100 : std::clamp(scale, 10, 500);
}

int CGuitarChordChunk::GetNameFontSize() const
{
    const IPropertiesOwner* properties = GetDocProperties();
    const int size = properties ? properties->GetInt(PROP_CHORD_SIZE) : 100;
    return size <= 0 ? 100 : std::clamp(size, 10, 300);
}

int CGuitarChordChunk::GetItemFontHeight() const
{
    // Rounding up keeps the measured height from falling short: at size 125 the height 12.5
    // becomes 13.
    return static_cast<int>(std::ceil(kItemFontBase * GetNameFontSize() / 100.0));
}

LOGFONT CGuitarChordChunk::GetNameFont(int base) const
{
    const IPropertiesOwner* properties = GetDocProperties();
    LOGFONT font{};
    CString face = properties ? properties->GetString(PROP_CHORD_FONT) : CString();
    if (face.IsEmpty()) face = "Times New Roman";
    // The structure was zeroed above and at most LF_FACESIZE - 1 characters are copied, so a
    // longer face name is cut but still terminated.
    std::strncpy(font.lfFaceName, face.GetString(), LF_FACESIZE - 1);
    // A negative height asks GDI for the character height instead of the cell height. The integer
    // division drops the fraction: base 10 at size 125 gives -12, whereas GetItemFontHeight gives
    // 13.
    font.lfHeight = -base * GetNameFontSize() / 100;
    font.lfWeight = properties && properties->GetBool(PROP_CHORD_BOLD) ? 700 : 400;
    font.lfItalic = properties && properties->GetBool(PROP_CHORD_ITALIC) ? 1 : 0;
    return font;
}

void CGuitarChordChunk::BuildMeasureItems(CScreenItemPool* pool, int xOffset, int unit, std::vector<DWORD>& list, DWORD)
{
    if (!pool || !GetsScreenItems()) return;
    // The font height comes from GetItemFontHeight and not from the base a drawing caller may
    // choose, so the item has the same size for the same unit and settings.
    const tagChordExtent e = ComputeExtent(unit, GetItemFontHeight());
    const long long x = GetItemX(xOffset);
    const long long placement = GetPlacementHeight();
    // Both edges are measured from the shifted x, but the item's value is the plain x, which
    // BuildLinkPoints reads back. Heights turn into fine positions at 256 a step: a height of 10
    // with the extent of 2 above puts the top 12 x 256 = 3072 over the placement.
    NewScreenItem(pool, list, x + e.shift - e.left, placement - GetExtentBelow() * 256LL, x + e.shift + e.right,
                  placement + (GetExtentAbove() + static_cast<long long>(e.height)) * 256, static_cast<int>(x));
}

void CGuitarChordChunk::BuildLinkPoints(CLinkPointPool* pool, std::vector<DWORD>& list, CLineStaff* lineStaff)
{
    const CScreenItem* item = FindItemOn(lineStaff);
    if (!item) return;
    CLinkPoint* point = BindSymbolPoint(pool, list, item->value);
    // Six strings at scale 100 give 6 x 18 = 108; at scale 50 they give 54.
    if (point) point->extension = static_cast<int>(static_cast<long long>(m_chord.GetStringCount()) * kStringSpacing * GetDiagramScale() / 100);
}

// Works out the diagram's width from the string count and the name's width from its character
// count, an estimate that needs no device context. Left and right are counted from the shifted x,
// so the shift must be added before either is applied.
tagChordExtent CGuitarChordChunk::ComputeExtent(int unit, int fontHeight) const
{
    tagChordExtent e;
    const int mode = GetAppearance();
    // Nothing is drawn in this mode, so the extent stays all zero.
    if (mode == 3) return e;
    const double s = GetDiagramScale();
    const int n = m_chord.GetStringCount();
    const int frets = m_chord.GetFretCount();
    // Font heights may come in negative, as GetNameFont makes them; only the size matters here.
    const double h = std::abs(static_cast<double>(fontHeight));
    // Heights are counted in half symbol units; a unit below 2 counts as 2.
    const double halfUnit = std::max(unit / 2, 1);
    CString name;
    GetChordName(name);
    const double length = name.GetLength();
    int width = static_cast<int>(n * kStringSpacing * s * kCentimetre / 100);
    // The span runs from the first string to the last, so it has one gap fewer than there are
    // strings: six strings at scale 100 give a width of 3061 and a span of 2551.
    const int span = static_cast<int>((n - 1) * kStringSpacing * s * kCentimetre / 100);
    // This is minus half the span, which centres the strings on x: for six strings at scale 100 it
    // is -1275.
    e.shift = static_cast<int>((kStringSpacing - n * kStringSpacing) * s * kCentimetre / 200);
    if (mode == 2) {
        // Here t is already half the name's width. Four characters at height 10 give 2154 / 2 =
        // 1077.
        const int t = static_cast<int>(length * h * 1.9 * kCentimetre) / 2;
        // Taking off half the span undoes the shift, so the left edge lies t + 20 left of x. The
        // value itself can be negative: 1077 - 1275 + 20 = -178 with six strings.
        e.left = t - span / 2 + 20;
        e.right = t + width / 2;
        e.height = static_cast<int>(h * 2.7 / halfUnit);
        return e;
    }
    // Only the low four bits are taken as the fret number; the rest of the byte has no part in the
    // width.
    const int fret = m_chord.firstFret & 0x0F;
    if (fret > 1) width += 40;
    // Adds to the 40 above, so a first fret of 12 widens the symbol by 60. Only the right extent
    // uses this width, as the span was taken before.
    if (fret > 9) width += 20;
    // Unlike t in the name-only case, this is the full width and is halved below. For the diagram
    // alone it is 0, which leaves the diagram to decide both extents.
    const int t = mode == 0 ? static_cast<int>(length) * static_cast<int>(h * 1.9) : 0;
    // At least one string spacing stays free on the left, 510 at scale 100, even when the name is
    // shorter than the diagram.
    e.left = std::max(static_cast<int>(s * kCentimetre / 100 * kStringSpacing), t / 2 - span / 2);
    e.right = std::max(width, t / 2 + width / 2);
    // The added 1 makes up for the fraction cut off by the cast.
    e.height = static_cast<int>(s * kCentimetre / 100 * frets * 20 / halfUnit) + 1;
    if (mode == 0) e.height += static_cast<int>(h * 3.7 / halfUnit);
    return e;
}

void CGuitarChordChunk::SetDialogScale(int scale) { m_dialogScale = static_cast<short>(std::clamp(scale, 1, 100)); }

// With a history the copy is built from recorded steps, so that undo can take it back; without one
// it is filled in first and then handed to the measure.
CGuitarChordChunk* CGuitarChordChunk::PasteInto(CMeasure* measure, COperationTransaction* transaction,
                                                 CPasteAssociationsMap* associations, int offset) const
{
    if (!measure || !transaction) return nullptr;
    if (measure->GetChunkCount() >= CMeasure::kMaxChunks) return nullptr;
    if (transaction->HasHistory()) {
        const DWORD id = transaction->NewObjectId();
        const int position = static_cast<int>(static_cast<long long>(GetPosition()) + offset);
        if (!transaction->Add(std::make_unique<COpGuitarChordChunkIns>(measure, id, position))) return nullptr;
        // The insertion step makes the element itself, so it has to be fetched by its id before
        // the chord, placement and visibility can be recorded on it.
        auto* made = dynamic_cast<CGuitarChordChunk*>(measure->FindChunkById(id));
        if (!made) return nullptr;
        transaction->Add(std::make_unique<COpGuitarChordChunkChange>(made, m_chord, m_displayMode));
        made->RecordVerticalPlacement(transaction, GetVerticalPlacement());
        if (IsHidden()) made->ChangeHidden(transaction, true);
        if (associations) associations->Add(GetId(), made);
        return made;
    }
    auto copy = std::make_unique<CGuitarChordChunk>(transaction->NewObjectId());
    copy->SetPosition(static_cast<int>(static_cast<long long>(GetPosition()) + offset));
    copy->SetChord(m_chord);
    copy->SetDisplayMode(m_displayMode);
    copy->SetVerticalPlacement(GetVerticalPlacement());
    // The measure takes ownership here; from now on only the returned pointer may be used.
    auto* pasted = static_cast<CGuitarChordChunk*>(measure->AddChunk(std::move(copy)));
    if (pasted && associations) associations->Add(GetId(), pasted);
    return pasted;
}

bool CGuitarChordChunk::Delete(COperationTransaction* transaction)
{
    if (!GetMeasure()) return false;
    if (!transaction || !transaction->HasHistory()) return CMeasureSimplePosChunk::Delete(transaction);
    // Record, display mode, placement and shown state are recorded first, so that undo gives the
    // re-created chord (a cleared record) all of them back.
    transaction->Begin(IDS_DELETE_GUITAR_CHORD);
    transaction->Add(std::make_unique<COpGuitarChordChunkChange>(this, ClearedChordRecord(), 0));
    RecordVerticalPlacement(transaction, 0);
    ChangeHidden(transaction, false);
    // The deletion is recorded last because the steps before it still work on this element. Its
    // result alone decides the answer.
    const bool deleted = transaction->Add(std::make_unique<COpGuitarChordChunkDel>(this));
    transaction->End();
    return deleted;
}

// Bit 1 of extra matches regardless of the tool. Tool 0 stands for no particular tool and matches
// with the palette flag, or when the tool and symbols flags are both set.
bool CGuitarChordChunk::MatchesTool(DWORD flags, UINT tool, DWORD extra) const
{
    if (extra & 1) return true;
    if ((flags & TOOL_FLAG_PALETTE) && (tool == 0 || tool == IDS_TOOL_GUITAR_CHORD)) return true;
    if (flags & (TOOL_FLAG_ALL | TOOL_FLAG_ANY)) return true;
    if ((flags & TOOL_FLAG_TOOL) && tool == IDS_TOOL_GUITAR_CHORD) return true;
    return (flags & TOOL_FLAG_TOOL) && (flags & TOOL_FLAG_SYMBOLS) && tool == 0;
}

void CGuitarChordChunk::WriteBody(CQsnWriteStream& stream, bool markedOnly)
{
    CMeasureSimplePosChunk::WriteBody(stream, markedOnly);
    stream.Write(m_chord.root, 1);
    stream.Write(m_chord.bass, 1);
    // Fixed buffers: written whole (terminator and the bytes after it), unconverted, as code 1.
    stream.WriteStringData(m_chord.quality, sizeof m_chord.quality, QSN_CODE_1252);
    stream.WriteStringData(m_chord.extension1, sizeof m_chord.extension1, QSN_CODE_1252);
    stream.WriteStringData(m_chord.extension2, sizeof m_chord.extension2, QSN_CODE_1252);
    stream.Write(m_chord.diagramSize, 1);
    stream.Write(m_chord.firstFret, 1);
    // The high nibble of the size byte is the number of strings stored: 0x64 writes six words.
    for (int i = 0; i < (m_chord.diagramSize >> 4); ++i) stream.Write(m_chord.strings[i], 2);
    stream.Write(m_displayMode, 1);
}

void CGuitarChordChunk::Read(CQsnReadStream& stream)
{
    CMeasureSimplePosChunk::Read(stream);
    CGuitarChunkData chord;
    chord.root = stream.ReadByte();
    chord.bass = stream.ReadByte();
    stream.ReadStringToBuffer(chord.quality, sizeof chord.quality, QSN_CODE_1252);
    stream.ReadStringToBuffer(chord.extension1, sizeof chord.extension1, QSN_CODE_1252);
    stream.ReadStringToBuffer(chord.extension2, sizeof chord.extension2, QSN_CODE_1252);
    chord.diagramSize = stream.ReadByte();
    chord.firstFret = stream.ReadByte();
    // The high nibble counts at most 15 words: always within the record's 16.
    for (int i = 0; i < (chord.diagramSize >> 4); ++i) chord.strings[i] = stream.ReadWord();
    // Older files hold no such byte; mode 0 makes their chords follow the document setting.
    m_displayMode = stream.GetVersion() >= kVersionDisplayMode ? stream.ReadByte() : 0;
    SetChord(chord);
}
