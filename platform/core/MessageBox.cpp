/*
 * Answers message boxes through one shared service and records each with its answer. AfxMessageBox
 * finds the texts and passes them to Show, which asks the installed presenter or, without one,
 * takes the next queued answer or the default button. One mutex guards the presenter, the queue
 * and the changes to the record.
 */
#include "platform/core/MessageBox.h"

#include "platform/core/StringTable.h"

CMessageBoxService& CMessageBoxService::Instance()
{
    static CMessageBoxService service;
    return service;
}

int CMessageBoxService::DefaultAnswer(UINT type)
{
    // Rows follow the button-set value, columns the default-button number. MB_YESNO |
    // MB_DEFBUTTON2 is 0x104: row 4, column 1, so IDNO. Shorter sets repeat a button, so each
    // column holds a valid answer.
    static const int buttons[6][3] = {
        {IDOK, IDOK, IDOK},
        {IDOK, IDCANCEL, IDCANCEL},
        {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL},
        {IDYES, IDNO, IDNO},
        {IDRETRY, IDCANCEL, IDCANCEL},
    };
    UINT set = type & MB_TYPEMASK;
    if (set > 5) set = 0;
    UINT def = (type & MB_DEFMASK) >> 8;
    if (def > 2) def = 0;
    return buttons[set][def];
}

int CMessageBoxService::Show(const CString& text, const CString& caption, UINT type)
{
    Presenter presenter;
    int answer = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        presenter = m_presenter;
        if (!presenter) {
            if (!m_answers.empty()) {
                answer = m_answers.front();
                m_answers.pop_front();
            } else {
                answer = DefaultAnswer(type);
            }
        }
    }
    // Called on a copy with the mutex released, because a presenter that calls back into the
    // service would otherwise block on it.
    if (presenter) answer = presenter(text, caption, type);
    std::lock_guard<std::mutex> guard(m_lock);
    m_shown.push_back({text, caption, type, answer});
    return answer;
}

void CMessageBoxService::PushAnswer(int answer)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_answers.push_back(answer);
}

void CMessageBoxService::ClearAnswers()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_answers.clear();
}

void CMessageBoxService::ClearShown()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_shown.clear();
}

void CMessageBoxService::SetPresenter(Presenter presenter)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_presenter = std::move(presenter);
}

bool CMessageBoxService::HasPresenter() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<bool>(m_presenter);
}

int AfxMessageBox(const char* text, UINT type, UINT /*helpId*/)
{
    CString caption = LoadStringText(AFX_IDS_APP_TITLE);
    if (caption.IsEmpty()) caption = "Kantorel Player";
    return CMessageBoxService::Instance().Show(CString(text), caption, type);
}

int AfxMessageBox(UINT idPrompt, UINT type, UINT /*helpId*/)
{
    return AfxMessageBox(LoadStringText(idPrompt).GetString(), type, 0);
}
