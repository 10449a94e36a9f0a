// Drum patterns for the automatic drum track. A CDrumData is a short sequence of percussion notes
// over one or more pattern measures, stored in a pattern file "<name>.krd" in a folder "Style" (the
// user's first, then the program's); it is at the same time one assignment of that pattern to a
// range of score measures (first .. last).
//
// Pattern file (little-endian, field by field): "KRDP", version (16, 1 when written; 0 and 1 are
// read), style (8), beats (16), length in measures (16), event count (32), then 9 bytes per event:
// measure (16), beat (8), position (16), key (8), length (16), velocity (8).
#pragma once

#include "platform/core/CString.h"
#include "platform/core/Types.h"

#include <cstddef>
#include <stdexcept>
#include <vector>

// One percussion note of a pattern. Position and length are thousandths of a beat.
struct CDrumEvent {
    WORD measure = 0;
    BYTE beat = 0;
    WORD position = 0;
    BYTE key = 0;
    WORD length = 0;
    BYTE velocity = 0;

    // From a note at tick t of its bar lasting d ticks, in a bar of barTicks ticks and beats beats.
    void SetTiming(int t, int d, int barTicks, int beats);
    // Tick of the note from the start of a bar of barTicks ticks and beats beats.
    int GetTime(int barTicks, int beats) const;
    // Length in ticks; at least 1.
    int GetLength(int barTicks, int beats) const;

    bool operator==(const CDrumEvent&) const = default;
};

class CDrumData {
public:
    // Thrown by the pattern-file parser; Load catches it and answers false.
    class LoadError : public std::runtime_error {
    public:
        explicit LoadError(const char* what) : std::runtime_error(what) {}
    };

    static constexpr int kOpenEnd = 2147483647;  // "last": to the end of the score
    static constexpr int kStyleCount = 24;
    static constexpr WORD kFileVersion = 1;
    static constexpr size_t kHeaderSize = 15;
    static constexpr size_t kEventSize = 9;

    CDrumData() = default;

    const CString& GetName() const { return m_name; }
    void SetName(const CString& name) { m_name = name; }
    // The name is the file name's text before its first dot ("My.Beat.krd" -> "My").
    void SetNameFromFileName(const CString& fileName);

    bool HasEvents() const { return !m_events.empty(); }
    const std::vector<CDrumEvent>& GetEvents() const { return m_events; }
    // Empty name, no events.
    void Clear();

    // Appends a copy and raises length and beats so that they cover the event.
    void AddEvent(const CDrumEvent& event);
    // Length := n when the length is below n (at most 65535).
    void RaiseLength(int n);

    BYTE GetStyle() const { return m_style; }
    void SetStyle(BYTE style) { m_style = style; }
    WORD GetLength() const { return m_length; }
    WORD GetBeats() const { return m_beats; }
    void SetBeats(WORD beats) { m_beats = beats; }
    int GetFirst() const { return m_first; }
    int GetLast() const { return m_last; }
    void SetFirst(int first) { m_first = first; }
    void SetLast(int last) { m_last = last; }
    void SetRange(int first, int last)
    {
        m_first = first;
        m_last = last;
    }

    // Play cursor: SeekMeasure picks the pattern measure that score measure m plays and rewinds;
    // NextEvent then answers the events of that pattern measure in list order, null at the end.
    void SeekMeasure(int scoreMeasure);
    const CDrumEvent* NextEvent();
    int GetCurrentPatternMeasure() const { return m_curMeasure; }

    // "%3i - ...\t%s" for an open range, else "%3i - %-3i\t%s" (measures counted from 1).
    CString FormatRange() const;

    static const char* GetStyleName(int style);

    // A name that can form a file name: not empty, no leading dot, no path separator, no "..", no
    // control character, none of the characters a file name cannot hold (<>:"|?*); at most 200
    // bytes, and short enough that its UTF-8 form with ".krd" fits one file name (255 bytes).
    static bool IsValidName(const CString& name);

    // The pattern folders: "Style" in the user data folder and in the program folder, unless set
    // here (an empty folder is not searched and takes no files).
    static void SetPatternFolders(const CString& userFolder, const CString& programFolder);
    static CString GetPatternFolder(bool userFolder);

    // folder + "/" + name + ".krd" in the user's or the program's folder; false (path empty) when
    // the name cannot form a file name or the folder is unknown. With createFolder the folder is
    // made first (one level; a failure shows when the file is opened).
    bool GetFilePath(CString& path, bool createFolder, bool userFolder) const;
    // True when the pattern's file is a readable regular file in the user's or the program's folder.
    bool FileExists() const;

    // Writes the pattern to the user's folder; true when the whole file was stored. The file is
    // written beside the target and renamed over it, so a failed save keeps the old file.
    bool Save() const;
    // Reads the pattern by name: the user's folder first, then the program's. An empty name, or a
    // file in neither folder, answers true with no events. A file that cannot be read answers false
    // and leaves no events and the header fields as they were.
    bool Load(bool withEvents = true);
    // Parses pattern-file bytes into this pattern; throws LoadError and changes nothing on bad data.
    void ParseFile(const BYTE* data, size_t size, bool withEvents);
    // The pattern-file bytes of this pattern.
    std::vector<BYTE> ToFileBytes() const;

    bool operator==(const CDrumData& o) const
    {
        return m_events == o.m_events && m_name == o.m_name && m_style == o.m_style && m_length == o.m_length &&
               m_beats == o.m_beats && m_first == o.m_first && m_last == o.m_last;
    }

private:
    // The pattern's file in the user's or the program's folder: "<name>.krd", else a file of that
    // name whose extension is ".krd" in another case; false when the name or folder is unusable.
    bool FindFile(CString& path, bool userFolder) const;

    // Play cursor
    size_t m_cursor = 0;
    int m_curMeasure = -1;

    std::vector<CDrumEvent> m_events;
    CString m_name;
    BYTE m_style = 0;
    WORD m_length = 1;
    WORD m_beats = 1;
    int m_first = 0;
    int m_last = kOpenEnd;
};

// Reads a whole file into memory; false when it is not a regular file or cannot be read.
bool ReadDrumFileBytes(const CString& path, std::vector<BYTE>& out);
