// Note-value lengths and tempo conversions. Note-value codes: 1 breve, 2 whole, 3 half, 4 quarter,
// 5 eighth, ...; lengths are in units of 16384 per quarter note.
#pragma once

constexpr int kMinNoteValueCode = 1;   // breve
constexpr int kMaxNoteValueCode = 9;   // 128th

// Code 0 counts as a quarter, other codes are held to 1..9; each dot adds half of the previous
// term, truncated.
int GetNoteValueLength(int code, int dots);
// The tempo in quarter notes per minute (integer arithmetic, multiplication first).
int TempoToQuarterBpm(int noteValue, int dots, int bpm);
int QuarterBpmToTempo(int quarterBpm, int noteValue, int dots);
