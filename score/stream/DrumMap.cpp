#include "score/stream/DrumMap.h"

#include "score/stream/QsnStream.h"

#include <cstring>

void CDrumMap::Clear() { std::memset(m_keys, 0, sizeof(m_keys)); }

BYTE CDrumMap::Get(int row, int position) const
{
    if (row < 0 || row >= kRows || position < 0 || position >= kPositions) return 0;
    return m_keys[row][position];
}

void CDrumMap::Set(int row, int position, BYTE key)
{
    if (row < 0 || row >= kRows || position < 0 || position >= kPositions) return;
    m_keys[row][position] = key;
}

int CDrumMap::FindKey(int row, BYTE key) const
{
    if (row < 0 || row >= kRows) return -1;
    for (int p = 0; p < kPositions; ++p)
        if (m_keys[row][p] == key) return p;
    return -1;
}

void CDrumMap::Read(CQsnReadStream& stream)
{
    if (stream.GetVersion() >= 576) {
        for (int r = 0; r < kRows; ++r) stream.ReadBytes(m_keys[r], kPositions);
    } else {
        stream.ReadBytes(m_keys[kRows - 1], kPositions);
    }
}

void CDrumMap::Write(CQsnWriteStream& stream) const
{
    for (int r = 0; r < kRows; ++r)
        for (int p = 0; p < kPositions; ++p) stream.Write(m_keys[r][p], 1);
}

bool CDrumMap::operator==(const CDrumMap& o) const { return std::memcmp(m_keys, o.m_keys, sizeof(m_keys)) == 0; }
