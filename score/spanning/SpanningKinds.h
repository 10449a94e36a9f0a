// Registration of the spanning element kinds: each kind's group enters the creators of its record
// tags into the record factory and registers the makers of its empty records and its member
// handlers with the spanning operations. The record factory runs this once, when it is built.
#pragma once

#include "score/model/QsnFactory.h"

#include <unordered_map>

using QsnCreatorMap = std::unordered_map<DWORD, QsnCreator>;

// Enters every kind's creators into the map (directly: the factory is still being built) and
// registers makers and member handlers.
void RegisterSpanningKinds(QsnCreatorMap& creators);

// Slurs and ties.
void RegisterArcKinds(QsnCreatorMap& creators);
// Beams ("bea-"), in score/spanning/BeamChunkData.cpp.
void RegisterBeamKinds(QsnCreatorMap& creators);
// The glissando ("gli-") and the two-chord tremolo ("tre-").
void RegisterGlissTremoloKinds(QsnCreatorMap& creators);
// Trill lines ("tri-"), tuplets ("tup-") and octave lines ("al8-").
void RegisterOrnamentLineKinds(QsnCreatorMap& creators);
// Tempo-change lines, crescendo text lines and hairpins.
void RegisterDynamicsKinds(QsnCreatorMap& creators);
// Long pedal lines with their steps, and ossia ranges.
void RegisterPedalOssiaKinds(QsnCreatorMap& creators);
