#include "score/model/NoteValues.h"

#include <algorithm>
#include <cstdint>

int GetNoteValueLength(int code, int dots)
{
    if (code == 0) code = 4;
    // Codes past the 128th would shift the length to 0 (a divisor of the tempo conversions) and
    // beyond the word: they are held to the valid codes.
    code = std::clamp(code, kMinNoteValueCode, kMaxNoteValueCode);
    if (code == 4 && dots == 0) return 16384;
    int base = 16384;
    if (code >= 5 && code - 4 < 31) base = 16384 >> (code - 4);
    else if (code >= 1 && code <= 3) base = 16384 << (4 - code);
    int result = base;
    for (int d = 1; d <= dots && d < 31; ++d) result += base >> d;
    return result;
}

int TempoToQuarterBpm(int noteValue, int dots, int bpm)
{
    return static_cast<int>(static_cast<int64_t>(bpm) * GetNoteValueLength(noteValue, dots) / GetNoteValueLength(4, 0));
}

int QuarterBpmToTempo(int quarterBpm, int noteValue, int dots)
{
    const int length = GetNoteValueLength(noteValue, dots);
    if (length == 0) return 0;
    return static_cast<int>(static_cast<int64_t>(quarterBpm) * GetNoteValueLength(4, 0) / length);
}
