// The tag factory of the score file and the helpers of a load: turning records back into objects,
// mapping ids to objects, ordering objects by kind, and giving loaded objects fresh ids.
//
// A record is a four-character tag, a 16-bit length that counts the whole record (these 10 header
// bytes included), a 32-bit object id and the body. The factory knows the 62 tags a score file may
// hold; each is made by a creator that the subsystem owning the class registers. A tag without a
// creator is skipped by its frame, like a tag the table does not list.
#pragma once

#include "score/model/ScoreObject.h"

#include <memory>
#include <span>
#include <vector>

class CQsnReadStream;
class CVerticalEventChunk;
class CVoicePlacer;

// Creates the object of a record: the record's own tag and id are passed in.
using QsnCreator = std::unique_ptr<CScoreObject> (*)(DWORD tag, DWORD id);

constexpr size_t QSN_RECORD_HEADER = 10;

// The tags of the factory table, in table order.
const std::vector<DWORD>& QsnFactoryTags();
bool IsQsnFactoryTag(DWORD tag);
// Installs the creator of a factory tag (false for a tag the table does not list).
bool RegisterQsnCreator(DWORD tag, QsnCreator creator);
// Builds the factory once (the spanning kinds register their makers and member handlers then).
void InitQsnFactory();
QsnCreator FindQsnCreator(DWORD tag);

// Reads records from the reader's position to the end of its data, appending one object per
// record whose tag has a creator. False for a corrupted stream: a record length below the 10
// header bytes, a header cut off by the end of the data, or a body read past the end. On false
// the objects already appended stay in the list, which frees them when it goes.
bool QsnChunkFactory(CQsnReadStream& reader, CScoreObjectOwners& list);
// The same, calling hook(object, context) for each appended object right after its body was read,
// while the object is still in the processor's cache. releaseRead: the bytes of the records read
// are given back as the reading goes (CQsnReadStream::ReleaseDataBefore), for a caller that
// drops the data afterwards.
using QsnReadHook = void (*)(CScoreObject& object, void* context);
bool QsnChunkFactory(CQsnReadStream& reader, CScoreObjectOwners& list, QsnReadHook hook, void* context,
                     bool releaseRead = false);

// Clears the map and offers every object of the list under its id; a later object with the same
// id wins. The map points into the list, which must stay as it is while the map is used.
void BuildIdMap(CScoreObjectOwners& list, CScoreIdMap& map);
// After AfterLoad of every loaded object: each vertical event holding a stem places its voices
// once, now that all its stems have placed their heads.
void PlaceLoadedVoices(const CScoreObjectList& objects);
// The same for the events of a whole load (in list order), with two more jobs done while each
// event is at hand: with finishStems, the event's stems of exactly the stem class take their
// AfterLoad first (the load left it to this walk); and events of exactly the event class that hold
// no voice are appended to `empty`, in order (the others need no pruning).
void PlaceLoadedVoices(const CScoreObjectList& events, bool finishStems, CScoreObjectList* empty);
// What that walk does for one event: false when the event holds no voice.
bool PlaceLoadedEvent(CVerticalEventChunk& event, CVoicePlacer& placer, bool finishStems);

// The rank of a tag in the kind order (containers before their contents); 77 for a tag the table
// does not hold.
int KindOrderOfTag(DWORD tag);
// Stable sort by kind order, smallest rank first, of a list that nothing was taken from yet.
void SortByKindOrder(CScoreObjectOwners& list);

// Gives every listed object, in order, the next id from the document's counter.
class QsnIdAssigner {
public:
    void SetCounter(DWORD* counter) { m_counter = counter; }
    void AssignIds(std::span<CScoreObject* const> list);

private:
    DWORD* m_counter = nullptr;
};
