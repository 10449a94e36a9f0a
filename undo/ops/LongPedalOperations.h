// Creating long pedal steps and ossia ranges: each is recorded with the transaction's history
// (made directly without one) and answers what it made.
#pragma once

class CLongPedalChunkData;
class CLongPedalStepChunk;
class CMeasure;
class COperationTransaction;
class COssiaChunkData;

// A new pedal step ("ped^") at the position of the bar, joined to the record; null when the bar
// refuses it.
CLongPedalStepChunk* CreatePedalStep(COperationTransaction* transaction, CMeasure* bar, int position, CLongPedalChunkData* record);
// A new ossia range in the staff of the start bar with its two anchors; null when the record
// cannot be made.
COssiaChunkData* CreateOssia(COperationTransaction* transaction, CMeasure* startBar, int startPosition, CMeasure* endBar,
                             int endPosition);
