// Tempo-change lines, crescendo lines and hairpins in the file: their bodies byte by byte, the
// version gates, the defaults of new records, values clamped to what the file holds, and damaged
// records refused.
#include "DynamicsFixture.h"

#include "app/settings/Catalogue.h"

#include <gtest/gtest.h>

namespace dynamics_load_test {

namespace {

using namespace dyn_fixture;

// The ids are big-endian: 2, 88 is 2 * 256 + 88 = 600, the id PartFile gives the start anchor of
// element 0. The closing 0 is the hidden byte, which makes the common body 13 bytes long.
std::vector<BYTE> Common() { return {0, 0, 0, 10, 0, 0, 2, 88, 0, 0, 2, 89, 0}; }   // staff 10, anchors 600, 601

// The body from the hidden byte on (saving gives the objects new ids).
std::vector<BYTE> AfterIds(const std::vector<BYTE>& body)
{
    // Three ids of 4 bytes make the 12 skipped here. A shorter body comes back whole, so the empty
    // one RecordBody returns for a missing record fails the comparison instead of forming a range
    // past its end.
    return body.size() < 12 ? body : std::vector<BYTE>(body.begin() + 12, body.end());
}

std::vector<BYTE> Concat(std::vector<BYTE> a, const std::vector<BYTE>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(DynamicsLoad, BodiesKeepEveryFieldAndSaveAgainByteForByte)
{
    struct Case {
        const char* name;
        DWORD tag;
        std::vector<BYTE> fields;
        size_t bodySize;
    };
    // Each size is the 13 common bytes plus the kind's own. An accelerando adds 4 + 2 + 2 + 2 = 10
    // and an empty text of 3, giving 26; a crescendo adds 11 and 3, giving 27; a hairpin adds 11
    // and a 4-byte opening, giving 28. A text adds one byte per character.
    const Case cases[] = {
        {"accelerando", kAcc, AccelerandoFields(0x8801234, 9, 100, 65000), 26},
        {"accelerando with text", kAcc, AccelerandoFields(0x87FF000, 4, 120, 40, "rall."), 26 + 5},
        {"crescendo", kCre, CrescendoFields(1, 2, 0x8800200, 100, 20), 27},
        {"crescendo with text", kCre, CrescendoFields(-1, 1, 0x8801000, 0, 127, "cresc. poco"), 27 + 11},
        {"hairpin", kDyn, HairpinFields(3, 1, 0x8801300, 60, 90, 700), 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Document d(2, {{c.tag, c.fields, 0, 0x1000, 1, 0x6000}});
        ASSERT_TRUE(d.loaded);
        ASSERT_NE(d.Record(), nullptr);
        EXPECT_EQ(d.Record()->GetTag(), c.tag);
        const std::vector<BYTE> saved = d.Save();
        const std::vector<BYTE> body = RecordBody(saved, c.tag);
        EXPECT_EQ(body.size(), c.bodySize);
        // Only the hidden byte and the kind's own fields can be compared with what was written,
        // because the ids in front of them are renumbered by the save.
        EXPECT_EQ(AfterIds(body), AfterIds(Concat(Common(), c.fields)));
        // The second round starts from the saved file, not the built one: its ids are already
        // those a save gives, so here the whole file has to match, ids included.
        Document again(saved);
        ASSERT_TRUE(again.loaded);
        EXPECT_EQ(again.Save(), saved);
    }
}

TEST(DynamicsLoad, ReadValuesAnswerThroughTheRecord)
{
    Document d(1, {{kAcc, AccelerandoFields(0x8801234, 9, 100, 65000, "rit. molto")},
                   {kCre, CrescendoFields(-1, 2, 0x8800200, 100, 20)},
                   {kDyn, HairpinFields(3, 1, 0x8801300, 60, 90, 700)}});
    ASSERT_TRUE(d.loaded);
    auto* acc = d.As<CAccelerandoChunkData>(0);
    auto* cre = d.As<CCrescendoChunkData>(1);
    auto* dyn = d.As<CHairpinChunkData>(2);
    ASSERT_TRUE(acc && cre && dyn);
    EXPECT_EQ(acc->GetKind(), 9);
    EXPECT_EQ(acc->GetEndValue(), 65000);   // unsigned 16 bits
    EXPECT_EQ(acc->GetUncommonName(), CString("rit. molto"));
    ASSERT_NE(acc->GetFirstSegment(), nullptr);
    EXPECT_EQ(acc->GetFirstSegment()->GetToolId(), 16526u);
    // The voice was written as the single byte 0xFF and has to come back as -1, not as 255.
    EXPECT_EQ(cre->GetVoice(), -1);
    EXPECT_EQ(cre->GetKind(), 2);
    EXPECT_EQ(cre->GetBeginValue(), 100);
    EXPECT_EQ(dyn->GetVoice(), 3);
    EXPECT_EQ(dyn->GetOpening(), 700);
    EXPECT_EQ(dyn->GetBasePitch(), 0x8801300);
}

// The record alone read at a file version: texts only above 576, the voice byte from 524.
TEST(DynamicsLoad, VersionGates)
{
    struct Case {
        const char* name;
        DWORD tag;
        WORD version;
        std::vector<BYTE> fields;
        int voice;
        const char* text;
    };
    // Before version 583 a text has no code byte.
    const auto oldText = [](std::vector<BYTE> fields, size_t at) {
        // The text follows the fixed fields, so its first byte is at 4 + 2 + 2 + 2 = 10 in an
        // accelerando and at 1 + 4 + 4 + 1 + 1 = 11 in a crescendo. Dropping that byte leaves the
        // length and the characters.
        fields.erase(fields.begin() + static_cast<long>(at));
        return fields;
    };
    const std::vector<BYTE> withText = AccelerandoFields(0x8801000, 3, 100, 150);
    // An empty text still takes 3 bytes, and these have to go entirely for a version that stores
    // no text.
    const std::vector<BYTE> noText(withText.begin(), withText.end() - 3);
    const std::vector<BYTE> withVoice = DynamicsFields(0, 2, 0x8800200, 90, 30);
    // The voice is the first of the dynamics fields, so the older form is the same bytes without
    // their first.
    const std::vector<BYTE> noVoice(withVoice.begin() + 1, withVoice.end());
    // Each gate is tried on both sides of its limit where that is cheap to do: 576 against 577 for
    // the text, 523 against 524 for the voice. A record whose file has no voice answers -1. The
    // crescendos at 523 and 524 carry no text either, being below 577.
    const Case cases[] = {
        {"accelerando 576 has no text", kAcc, 576, noText, -1, ""},
        {"accelerando 577 has its text", kAcc, 577, oldText(AccelerandoFields(0x8801000, 3, 100, 150, "stretto"), 10), -1, "stretto"},
        {"crescendo 523 has no voice", kCre, 523, noVoice, -1, ""},
        {"crescendo 524 has its voice", kCre, 524, DynamicsFields(2, 2, 0x8800200, 90, 30), 2, ""},
        {"crescendo 577 has its text", kCre, 577, oldText(CrescendoFields(1, 2, 0x8800200, 90, 30, "dim."), 11), 1, "dim."},
        {"crescendo of today", kCre, QSN_CURRENT_VERSION, CrescendoFields(0, 1, 0x8800200, 90, 30, "dim."), 0, "dim."},
        {"hairpin 523 has no voice", kDyn, 523, Concat(noVoice, {0, 0, 1, 0}), -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQsnWriteStream w;
        const std::vector<BYTE> body = Concat(Common(), c.fields);
        w.WriteBytes(body.data(), body.size());
        CQsnReadStream r(w, nullptr);
        // The version has to be set before Read, since the record decides by it which fields to
        // take from the stream.
        r.SetVersion(c.version);
        std::unique_ptr<CLongChunkData> record;
        if (c.tag == kAcc) record = std::make_unique<CAccelerandoChunkData>(1, 0);
        else if (c.tag == kCre) record = std::make_unique<CCrescendoChunkData>(1, 0);
        else record = std::make_unique<CHairpinChunkData>(1, 0);
        record->Read(r);
        // The two checks together pin the gate. Taking a voice byte at 523 would shift the later
        // fields and run one byte past the end; leaving out the voice at 524 would leave a byte
        // unread.
        EXPECT_FALSE(r.IsOverrun());
        EXPECT_EQ(r.GetRemaining(), 0u);
        EXPECT_EQ(record->GetVoice(), c.voice);
        EXPECT_EQ(record->GetUncommonName(), CString(c.text));
        if (c.tag == kDyn) {
            // The opening is the last field, so the bytes 0, 0, 1, 0 read as 256 only if the
            // fields before it were taken at their right widths.
            EXPECT_EQ(record->GetMainProperty(), 256);
        }
    }
}

TEST(DynamicsLoad, NewRecordsTakeTheDefaultsOfTheirKind)
{
    struct Case {
        DWORD tag;
        int kind;
        int kindAfter;
        int begin;
        int end;
        int pitch;
    };
    // A kind the record type does not know falls back to a known one: 0 and 5 become 3 for a tempo
    // change, 7 becomes 1 for a crescendo, 0 becomes 1 for a hairpin. The begin and end values
    // then follow the kind after the fallback, not the one asked for.
    const Case cases[] = {
        {kAcc, 3, 3, 100, 150, 0x8801000}, {kAcc, 4, 4, 100, 35, 0x8801000}, {kAcc, 9, 9, 100, 50, 0x8801000},
        {kAcc, 0, 3, 100, 150, 0x8801000}, {kAcc, 5, 3, 100, 150, 0x8801000}, {kCre, 1, 1, 50, 105, 0x8801000},
        {kCre, 2, 2, 105, 50, 0x8801000},  {kCre, 7, 1, 50, 105, 0x8801000},  {kDyn, 2, 2, 105, 50, 0x8801300},
        {kDyn, 0, 1, 50, 105, 0x8801300},
    };
    // The hidden settings with their registered defaults.
    IPropertiesOwner app;
    RegisterApplicationHiddenSettings(app, CAppCatalogueEnvironment());
    SetApplicationProperties(&app);
    Document d(1, {});
    ASSERT_TRUE(d.loaded);
    // Ids from 701 up are clear of the fixture's staff 10, bar 100 and measure 1000, so the lookup
    // below finds the record created in this very pass.
    DWORD id = 700;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.tag << std::dec << " kind " << c.kind);
        ASSERT_TRUE(CreateLongChunkData(d.Staff(), c.tag, ++id, c.kind));
        CLongChunkData* record = d.Staff()->FindLongChunkData(id);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->GetCreateValue(), c.kindAfter);
        EXPECT_EQ(record->GetBasePitch(), c.pitch);
        EXPECT_EQ(record->GetVoice(), -1);
        // The begin and end values are reached through two different derived types, tempo and
        // dynamics, so the cast picks the one that fits the record.
        if (auto* tempo = dynamic_cast<CTempoChunkData*>(record)) {
            EXPECT_EQ(tempo->GetBeginValue(), c.begin);
            EXPECT_EQ(tempo->GetEndValue(), c.end);
        } else if (auto* dynamics = dynamic_cast<CDynamicsChunkData*>(record)) {
            EXPECT_EQ(dynamics->GetBeginValue(), c.begin);
            EXPECT_EQ(dynamics->GetEndValue(), c.end);
        }
        if (c.tag == kDyn) {
            EXPECT_EQ(record->GetMainProperty(), 512);
        }
    }
    // The settings object is local to this test, so the application is made to let go of it before
    // it is destroyed.
    SetApplicationProperties(nullptr);
}

// Values wider than their stored fields are clamped when set, so what is saved is what is held.
TEST(DynamicsLoad, ValuesAreClampedToTheirStoredWidth)
{
    struct Case {
        int set;
        int velocity;
        int percent;
    };
    // A velocity is held to 0..127 and a tempo percentage to 0..65535. Without the clamp, 70000
    // cut to 16 bits would be saved as 70000 - 65536 = 4464, while the object in memory still said
    // 70000.
    const Case cases[] = {{-5, 0, 0}, {0, 0, 0}, {127, 127, 127}, {128, 127, 128}, {300, 127, 300}, {65535, 127, 65535}, {70000, 127, 65535}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        CCrescendoChunkData cre(1, 1);
        cre.SetBeginValue(c.set);
        cre.SetEndValue(c.set);
        EXPECT_EQ(cre.GetBeginValue(), c.velocity);
        EXPECT_EQ(cre.GetEndValue(), c.velocity);
        CAccelerandoChunkData acc(2, 3);
        acc.SetBeginValue(c.set);
        acc.SetEndValue(c.set);
        EXPECT_EQ(acc.GetBeginValue(), c.percent);
        EXPECT_EQ(acc.GetEndValue(), c.percent);
    }
    CHairpinChunkData dyn(3, 1);
    for (const int voice : {-1, 0, 3}) {
        dyn.SetVoice(voice);
        EXPECT_EQ(dyn.GetVoice(), voice);
    }
    // A voice outside -1..3 becomes -1 rather than the nearest valid one. The loop above leaves
    // the voice at 3, so the first check also shows that 4 is not simply ignored.
    for (const int voice : {4, 127, -2}) {
        dyn.SetVoice(voice);
        EXPECT_EQ(dyn.GetVoice(), -1);
    }
}

// A body cut short anywhere sets the reader's overrun instead of reading past it; a file that
// ends inside such a record fails the load.
TEST(DynamicsLoad, DamagedBodiesOverrunAndFailTheLoad)
{
    struct Case {
        const char* name;
        DWORD tag;
        std::vector<BYTE> fields;
    };
    const std::vector<BYTE> acc = AccelerandoFields(0x8801000, 3, 100, 150, "accel. poco");
    const std::vector<BYTE> cre = CrescendoFields(1, 1, 0x8801000, 50, 105, "cresc.");
    const std::vector<BYTE> dyn = HairpinFields(1, 1, 0x8801300, 50, 105, 512);
    std::vector<Case> cases;
    const auto cut = [](const std::vector<BYTE>& fields, size_t n) { return std::vector<BYTE>(fields.begin(), fields.begin() + static_cast<long>(n)); };
    // The cuts fall before the first field, inside the 4-byte pitch, inside the 2-byte end value
    // (bytes 8 and 9) and one character short of the text's end.
    for (const size_t n : {size_t{0}, size_t{3}, size_t{9}, acc.size() - 1}) cases.push_back({"accelerando", kAcc, cut(acc, n)});
    // A cut at 1 leaves just the voice and a cut at 10 takes away the end velocity. For the
    // hairpin below, 11 bytes end right before the opening and size - 1 ends inside it.
    for (const size_t n : {size_t{0}, size_t{1}, size_t{10}, cre.size() - 1}) cases.push_back({"crescendo", kCre, cut(cre, n)});
    for (const size_t n : {size_t{0}, size_t{11}, dyn.size() - 1}) cases.push_back({"hairpin", kDyn, cut(dyn, n)});
    // A text whose length runs past the end.
    std::vector<BYTE> longText = AccelerandoFields(0x8801000, 3, 100, 150, "ab");
    // With the two characters last, the third byte from the end belongs to the text's length,
    // which now promises far more than the two characters that follow.
    longText[longText.size() - 3] = 0x7F;
    cases.push_back({"text length past the end", kAcc, longText});
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " with " << c.fields.size() << " bytes");
        CQsnWriteStream w;
        const std::vector<BYTE> body = Concat(Common(), c.fields);
        w.WriteBytes(body.data(), body.size());
        CQsnReadStream r(w, nullptr);
        // The current version makes every field due, text and voice included, so a cut cannot pass
        // for an older and shorter layout.
        r.SetVersion(QSN_CURRENT_VERSION);
        std::unique_ptr<CLongChunkData> record;
        if (c.tag == kAcc) record = std::make_unique<CAccelerandoChunkData>(1, 0);
        else if (c.tag == kCre) record = std::make_unique<CCrescendoChunkData>(1, 0);
        else record = std::make_unique<CHairpinChunkData>(1, 0);
        record->Read(r);
        EXPECT_TRUE(r.IsOverrun());

        // The whole file ending inside the record.
        std::vector<BYTE> file = PartFile(1, {{c.tag, c.fields}});
        const BYTE tag[] = {static_cast<BYTE>(c.tag >> 24), static_cast<BYTE>(c.tag >> 16), static_cast<BYTE>(c.tag >> 8), static_cast<BYTE>(c.tag)};
        // The anchors share the first three letters of the tag but end in a bracket instead of a
        // dash, so the search stops at the record and not at one of its anchors.
        const auto at = std::search(file.begin(), file.end(), std::begin(tag), std::end(tag));
        ASSERT_NE(at, file.end());
        const size_t length = (size_t{at[4]} << 8) | at[5];
        // The length counts the 10-byte header too, so at + length is the end of the record.
        // Erasing from one byte before it leaves the file one byte short inside the record, with
        // nothing after it.
        file.erase(at + static_cast<long>(length) - 1, file.end());
        Document d(file);
        EXPECT_FALSE(d.loaded);
    }
}

}  // namespace

}  // namespace dynamics_load_test
