// The pooled layout records of a score (screen items, link points, curve items, staff handles).
// The score owns them for its lifetime; the layout defines the records and their pools and
// registers the maker that every new score calls. A score made while no maker is registered has
// no pools.
#pragma once

#include <memory>

class CScoreLayoutPools {
public:
    virtual ~CScoreLayoutPools() = default;
};

using ScoreLayoutPoolsMaker = std::unique_ptr<CScoreLayoutPools> (*)();

// Registers the maker (null removes it); answers the one it replaces.
ScoreLayoutPoolsMaker RegisterScoreLayoutPoolsMaker(ScoreLayoutPoolsMaker maker);
ScoreLayoutPoolsMaker GetScoreLayoutPoolsMaker();
