// The Transpose command's settings, kept between uses in hidden application properties 784-789:
// a flags word (enharmonic, adjust stems, transpose symbols, ask for a new chord symbol, move
// rests), the mode, the note movement, the semitones, the octaves and the respelling strategy.
#pragma once

class IPropertiesOwner;
class CTransposeTypePage;

struct TransposeSettings {
    static constexpr int kFlagsProperty = 784;
    static constexpr int kModeProperty = 785;
    static constexpr int kMovementProperty = 786;
    static constexpr int kSemitonesProperty = 787;
    static constexpr int kOctavesProperty = 788;
    static constexpr int kStrategyProperty = 789;

    static constexpr int kEnharmonicBit = 0x01;
    static constexpr int kAdjustStemsBit = 0x02;
    static constexpr int kTransposeSymbolsBit = 0x04;
    static constexpr int kAskNewChordBit = 0x08;
    static constexpr int kMoveRestsBit = 0x10;

    bool enharmonic = false;
    bool adjustStems = true;
    bool transposeSymbols = true;
    bool askNewChord = false;
    bool moveRests = false;
    int mode = 1;       // 0 clef, 1 key, 2 pitch
    int movement = 2;   // 0 keep the pitch, 1 up, -1 down, 2 closest
    int semitones = 0;  // -12..12
    int octaves = 0;    // -2..2
    int strategy = 1;   // 0 keep line and space, 1 link accidentals to the key

    // Reads the properties (the application's when none is given; nothing without any). A mode,
    // movement, semitone count or octave count out of its range takes its default; a strategy
    // above 0 reads as 1.
    void Load(const IPropertiesOwner* owner = nullptr);
    void Save(IPropertiesOwner* owner = nullptr) const;

    // Mode, movement, semitones, enharmonic, octaves, the options and the strategy between the
    // record and the Type page.
    void ToPage(CTransposeTypePage& page) const;
    void FromPage(CTransposeTypePage& page);
};
