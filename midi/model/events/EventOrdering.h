// The goes-before predicates of the MIDI model's sorted lists. They are not strict weak orders
// (at one tick two program changes each go before the other): lists are ordered only with the
// stable insertion routines below, never with std::sort or std::stable_sort.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

class CMidiTrackEvent;
class CMidiMeasure;

bool EventPrecedesByPlayedTime(const CMidiTrackEvent* a, const CMidiTrackEvent* b);
bool EventPrecedesByNotatedTime(const CMidiTrackEvent* a, const CMidiTrackEvent* b);
bool EventPrecedesBySystem(const CMidiTrackEvent* a, const CMidiTrackEvent* b);
bool MeasurePrecedes(const CMidiMeasure* a, const CMidiMeasure* b);

// Moves element i towards the front past every element that it goes before, scanning back from i:
// it stops behind the first element that it does not go before (equal elements keep their order).
template <class T, class A, class Key, class Pred>
void SinkBackElement(std::vector<T, A>& list, size_t i, Key key, Pred precedes)
{
    while (i > 0 && precedes(key(list[i]), key(list[i - 1]))) {
        std::swap(list[i], list[i - 1]);
        --i;
    }
}

// A stable insertion sort by the predicate: each element in turn sinks back past the elements
// that it goes before.
template <class T, class A, class Key, class Pred>
void StableInsertionSort(std::vector<T, A>& list, Key key, Pred precedes)
{
    for (size_t i = 1; i < list.size(); ++i) SinkBackElement(list, i, key, precedes);
}

// The place for a new element: behind every element, from the front, that goes before it.
template <class T, class Key, class Pred, class V>
size_t FindInsertPlace(const std::vector<T>& list, size_t from, const V& value, Key key, Pred precedes)
{
    size_t i = from;
    while (i < list.size() && precedes(key(list[i]), value)) ++i;
    return i;
}
