// Writes the template scores of the predefined system types of a system template file:
//   kantorel_make_templates SYSTEMPLATES_FILE OUTPUT_FOLDER
// Each goes to OUTPUT_FOLDER/<the template's second name>. Exit code 0 when all were written.
#include "midi/model/chunks/MidiChunk.h"
#include "platform/core/AtomicFile.h"
#include "score/model/TemplateScores.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SYSTEMPLATES_FILE OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const CSystemTemplates table{CString(argv[1])};
    if (table.GetCount() == 0) {
        std::fprintf(stderr, "%s: no system templates\n", argv[1]);
        return 1;
    }
    // As the program makes them: staff names and the piano layout's pans are MIDI elements.
    RegisterMidiChunkKinds();
    int failures = 0;
    for (int i = 0; i < template_scores::PredefinedCount(table); ++i) {
        const std::vector<BYTE> bytes = template_scores::BuildTemplateScore(table, i);
        const std::string path = std::string(argv[2]) + "/" + table.GetAt(i)->secondName.GetString();
        if (bytes.empty() || !WriteFileAtomically(path, bytes.data(), bytes.size())) {
            std::fprintf(stderr, "%s: not written\n", path.c_str());
            ++failures;
        } else {
            std::printf("%s\n", path.c_str());
        }
    }
    return failures ? 1 : 0;
}
