// Helpers of the drawing-context tests: text calls of a recording, document settings and the
// build tree's music font.
#pragma once

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/gdi/Fonts.h"
#include "platform/gdi/RecordingDC.h"

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

// One TextOut of a recording with the font and alignment it ran under.
struct TextCall {
    std::string face;
    LONG height = 0;
    UINT align = 0;
    int x = 0;
    int y = 0;
    std::string text;
    bool operator==(const TextCall& o) const
    {
        return face == o.face && height == o.height && align == o.align && x == o.x && y == o.y && text == o.text;
    }
};

inline std::ostream& operator<<(std::ostream& os, const TextCall& t)
{
    os << t.face << "/" << t.height << " align " << t.align << " (" << t.x << "," << t.y << ") \"";
    for (unsigned char c : t.text) {
        if (c >= 0x20 && c < 0x7F) os << c;
        else os << "\\x" << std::hex << static_cast<int>(c) << std::dec;
    }
    return os << "\"";
}

inline std::vector<TextCall> TextCalls(const CRecordingDC& dc)
{
    std::vector<TextCall> out;
    for (const GdiCall& c : dc.GetCalls()) {
        if (c.op != "TextOut") continue;
        out.push_back({c.state.font.face.GetString(), c.state.font.height, c.state.textAlign, static_cast<int>(c.args[0]),
                       static_cast<int>(c.args[1]), c.text.GetString()});
    }
    return out;
}

inline std::string Code(int c) { return std::string(1, static_cast<char>(c)); }

// Document settings: the text styles of the font table and the chord and octave-line fonts.
struct DocumentSettings : IPropertiesOwner {
    DocumentSettings()
    {
        CreateSchemaTree(false);
        for (int base : {8256, 8262, 8268, 8274, 8280, 8286, 8293}) {
            AddString(base, false, "Arial");
            AddBool(base + 1, false, false);
            AddBool(base + 2, false, true);
            AddBool(base + 3, false, false);
            AddInt(base + 4, false, 150);
        }
        AddString(PROP_CHORD_FONT, false, "Arial");
        AddBool(PROP_CHORD_ITALIC, false, false);
        AddBool(PROP_CHORD_BOLD, false, true);
        AddInt(PROP_CHORD_SIZE, false, 100);
        AddString(PROP_OCTAVA_FONT, false, "Times New Roman");
        AddInt(PROP_OCTAVA_SIZE, false, 100);
    }
};

// Makes the build tree's music font known; false when it is not built.
inline bool UseBuiltMusicFont()
{
    AddFontFolder(std::string(KANTOREL_TEST_OUTPUT_DIR) + "/../fonts");
    LOGFONT lf;
    lf.lfHeight = 64;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::strncpy(lf.lfFaceName, "Velkan11", LF_FACESIZE - 1);
    return ResolveFont(lf).exactFace;
}
