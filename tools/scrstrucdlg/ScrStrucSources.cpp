/*
 * Describes open scores as plain data by walking each one's parts, staves and voices and copying
 * names and voice content into nested records. The score is only read; the document pointer is the
 * one link back that is kept. A separate function reads the voice colours from the application
 * properties.
 */
#include "tools/scrstrucdlg/ScrStrucSources.h"

#include "app/settings/PropertiesOwner.h"
#include "app/settings/PropertyIds.h"
#include "platform/ui/DocView.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/Staff.h"
#include "score/model/SystemManager.h"

// Each pair yields one entry in the same order, even if its document is null (no title set) or its
// score is null (no parts).
std::vector<CScrStrucSourceDoc> DescribeOpenScores(const std::vector<std::pair<CDocument*, const CScore*>>& scores)
{
    std::vector<CScrStrucSourceDoc> docs;
    for (const auto& [document, score] : scores) {
        CScrStrucSourceDoc doc;
        doc.document = document;
        if (document)
            doc.title = document->GetTitle();
        if (score)
            for (int p = 0; p < score->GetPartCount(); ++p) {
                const CPart* part = score->GetPart(p);
                // Null parts are left out, so a position in doc.parts can be lower than the part's
                // index in the score.
                if (!part)
                    continue;
                CScrStrucSourcePart described;
                described.name = part->GetName();
                if (const CSystemManager* grid = part->GetGrid()) {
                    // Counts main staves only: main, ossia, main are numbered 0 and 1, with
                    // nothing for the ossia.
                    int mainIndex = 0;
                    for (int s = 0; s < grid->GetStaffCount(); ++s) {
                        CStaff* staff = grid->GetStaff(s);
                        // Ossia staves answer -1 here; they travel with their main staff.
                        if (!staff || staff->CountOssiaAbove() < 0)
                            continue;
                        CScrStrucSourceStaff item;
                        item.name = staff->GetName();
                        item.staffIndex = mainIndex++;
                        for (int v = 0; v < CStaff::kVoices; ++v) {
                            // Bit v stands for voice v, so content in voices 0 and 2 gives 1 + 4 =
                            // 5. Names are stored for empty voices too.
                            if (staff->HasVoiceContent(v))
                                item.voiceMask |= 1u << v;
                            item.voiceNames[v] = staff->GetVoiceInstrumentName(v);
                        }
                        described.staves.push_back(std::move(item));
                    }
                }
                doc.parts.push_back(std::move(described));
            }
        docs.push_back(std::move(doc));
    }
    return docs;
}

void GetScrStrucVoiceColours(COLORREF colours[4])
{
    // Relies on the four colour properties having consecutive ids; the caller must supply room for
    // four values.
    for (int v = 0; v < 4; ++v)
        colours[v] = AppGetDword(PROP_COLOR_VOICE_FIRST + v);
}
