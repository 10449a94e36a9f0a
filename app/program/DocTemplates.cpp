/*
 * Chooses how well a template fits a path and makes new score documents out of open ones.
 * MatchDocType looks for an open document through IsSameFile before it compares extensions, so a
 * file that is already open wins over its type. OpenCopyOfPart builds document, frame and content
 * in that order and gives up the earlier pieces when a later one fails.
 */
#include "app/program/DocTemplates.h"

#include "app/program/Kantorel4Doc.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Path.h"
#include "platform/ui/Frame.h"

#include <strings.h>
#include <sys/stat.h>

IMPLEMENT_DYNAMIC(CMultiExtDocTemplate, CMultiDocTemplate)
IMPLEMENT_DYNAMIC(CKantorelMultiDocTemplate, CMultiExtDocTemplate)

bool IsSameFile(const CString& a, const CString& b)
{
    struct stat sa {};
    struct stat sb {};
    // An empty path or a failing stat never matches, so two unsaved documents are not taken for
    // the same file.
    if (a.IsEmpty() || b.IsEmpty() || stat(a.GetString(), &sa) != 0 || stat(b.GetString(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

CDocTemplate::Confidence CMultiExtDocTemplate::MatchDocType(LPCSTR lpszPathName, CDocument*& rpDocMatch)
{
    rpDocMatch = nullptr;
    const CString path(lpszPathName ? lpszPathName : "");
    for (CDocument* doc : GetDocuments())
        if (IsSameFile(doc->GetPathName(), path)) {
            rpDocMatch = doc;
            return yesAlreadyOpen;
        }
    const CString ext = PathExtension(path);
    CString list;
    if (!ext.IsEmpty() && GetDocString(list, DocStringIndex::filterExt) && !list.IsEmpty()) {
        int start = 0;
        while (start <= list.GetLength()) {
            // With the list ".a;.bc" the passes compare ".a" (0 to 2) and ".bc" (3 to 6); start
            // then becomes 7, past the length of 6, and the loop ends.
            int end = list.Find(';', start);
            if (end < 0)
                end = list.GetLength();
            if (strcasecmp(list.Mid(start, end - start).GetString(), ext.GetString()) == 0)
                return yesAttemptNative;
            start = end + 1;
        }
    }
    return yesAttemptForeign;
}

CKantorel4Doc* CKantorelMultiDocTemplate::OpenCopyOfPart(CKantorel4Doc& source, const CPart* part)
{
    CDocument* made = CreateNewDocument();
    auto* doc = dynamic_cast<CKantorel4Doc*>(made);
    CFrameWnd* frame = nullptr;
    if (doc) {
        // Auto-delete is off while the frame is made, so a failed frame cannot delete the document
        // that the code below still uses.
        const BOOL autoDelete = doc->m_bAutoDelete;
        doc->m_bAutoDelete = FALSE;
        frame = CreateNewFrame(doc, nullptr);
        doc->m_bAutoDelete = autoDelete;
    }
    if (!doc || !frame) {
        AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC, MB_OK);
        // The template owns the document it made; without a frame it goes.
        if (made && !frame) RemoveDocument(made);
        return nullptr;
    }
    SetDefaultTitle(doc);
    if (!doc->InitAsCopyOf(source, part)) {
        frame->DestroyWindow();
        return nullptr;
    }
    ++m_nUntitledCount;
    InitialUpdateFrame(frame, doc, TRUE);
    return doc;
}
