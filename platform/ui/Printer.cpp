// Printer DCs, their print jobs, the printer enumeration and the paper sizes.
#include "platform/ui/Printing.h"
#include "platform/ui/SystemPaper.h"

#include "platform/gdi/CDC.h"
#include "platform/gdi/PdfBackEnd.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <unistd.h>

namespace {

// A print job's target: the page geometry of the printer's settings, and while a document is open
// the PDF that the job writes to a temporary file.
class PrinterBackEnd : public gdi::CDCBackEnd {
public:
    // The page size is worked out once, from the paper and orientation, and every page of the job
    // has it. Copies and collation stay in the settings until EndDoc() hands them to a queue.
    PrinterBackEnd(const CPrinterEntry& printer, const DEVMODE& settings, CString output)
        : m_printer(printer), m_settings(settings), m_output(std::move(output)),
          m_size(printing::PaperPixels(settings.dmPaperSize, settings.dmOrientation, kPrinterDpi))
    {
    }
    ~PrinterBackEnd() override { Discard(); }

    CSize Size() const override { return m_size; }
    int Dpi() const override { return kPrinterDpi; }
    bool IsPrinting() const override { return true; }

    void DrawShape(const gdi::Shape& s, const gdi::VisibleArea& v) override
    {
        // m_page is true only while m_job exists, so this one test covers both. Drawing before
        // StartPage() or after EndPage() is dropped without an error; the calls below keep the
        // same rule.
        if (m_page) m_job->DrawShape(s, v);
    }
    void FillRect(const CRect& r, COLORREF c, const gdi::VisibleArea& v) override
    {
        if (m_page) m_job->FillRect(r, c, v);
    }
    void PatBlt(const CRect& r, DWORD rop, COLORREF c, const gdi::VisibleArea& v) override
    {
        if (m_page) m_job->PatBlt(r, rop, c, v);
    }
    void InvertRect(const CRect& r, bool focus, const gdi::VisibleArea& v) override
    {
        if (m_page) m_job->InvertRect(r, focus, v);
    }
    void PutBlock(const CRect& r, const gdi::SourceBlock& b, const gdi::BlockMode& m, const gdi::VisibleArea& v) override
    {
        if (m_page) m_job->PutBlock(r, b, m, v);
    }
    void DrawGlyphs(const gdi::GlyphRun& run, const gdi::VisibleArea& v) override
    {
        if (m_page) m_job->DrawGlyphs(run, v);
    }

    int StartDoc(const DOCINFO* info) override
    {
        // One job at a time: a second StartDoc() fails and leaves the open job as it was.
        if (m_job) return SP_ERROR;
        m_title = info && info->lpszDocName ? CString(info->lpszDocName) : CString();
        m_target.clear();
        std::string folder;
        if (m_printer.pdf) {
            // A file name in the document info wins over the one given to the DC, and an empty
            // string there counts as no name. With neither, the PDF printer can't start.
            const CString output = info && info->lpszOutput && *info->lpszOutput ? CString(info->lpszOutput) : m_output;
            if (output.IsEmpty()) return SP_ERROR;
            m_target = output.GetString();
            folder = std::filesystem::path(m_target).parent_path().string();
            // A bare name such as "report.pdf" has no parent path, so the current directory is
            // used. Staying in the target's own folder matters because a rename can't cross file
            // systems.
            if (folder.empty()) folder = ".";
        } else {
            std::error_code ec;
            folder = std::filesystem::temp_directory_path(ec).string();
            if (ec) folder = "/tmp";
        }
        // The job is written beside its target and renamed over it when complete, so that a
        // failed or cancelled job leaves nothing behind.
        std::string temp = folder + "/.kantorel-print-XXXXXX";
        // mkstemp creates the file and writes its real name over the X's in temp. Only the name is
        // needed from here on, so the descriptor is closed at once.
        int fd = mkstemp(temp.data());
        if (fd < 0) return SP_ERROR;
        close(fd);
        m_job = gdi::PdfBackEnd::Create(temp, m_size.cx, m_size.cy, kPrinterDpi);
        if (!m_job) {
            std::remove(temp.c_str());
            return SP_ERROR;
        }
        // Set only once the job exists. The failures above therefore clean up for themselves, and
        // Discard() never meets the file of a job that did not start.
        m_temp = temp;
        m_page = false;
        static std::atomic<int> jobs{0};
        // Job numbers start at 1 and are shared by all printer DCs of the process, so none can be
        // mistaken for SP_ERROR.
        return ++jobs;
    }

    int StartPage() override
    {
        if (!m_job || m_page) return SP_ERROR;
        m_page = true;
        return 1;
    }

    int EndPage() override
    {
        if (!m_job || !m_page) return SP_ERROR;
        // Cleared before the PDF writer is asked, so the page counts as ended even when it fails.
        // The job itself stays open for EndDoc() or AbortDoc().
        m_page = false;
        return m_job->EndPage() > 0 ? 1 : SP_ERROR;
    }

    int EndDoc() override
    {
        if (!m_job) return SP_ERROR;
        // A page the caller left open is finished here. If that fails, the whole job is dropped
        // along with its file.
        if (m_page && m_job->EndPage() <= 0) {
            Discard();
            return SP_ERROR;
        }
        m_page = false;
        const bool written = m_job->EndDoc() > 0;
        // The writer is released before its file is renamed or sent.
        m_job.reset();
        bool done = false;
        if (written) {
            if (m_printer.pdf) {
                std::error_code ec;
                std::filesystem::rename(m_temp, m_target, ec);
                done = !ec;
            } else {
                done = printing::SendCupsJob(m_printer.name, m_temp, m_title, m_settings.dmCopies,
                                             m_settings.dmCollate == DMCOLLATE_TRUE);
            }
        }
        // The temporary file stays only when it has become the PDF printer's target. A queue's
        // copy is removed whether or not the job was accepted.
        if (!done || !m_printer.pdf) std::remove(m_temp.c_str());
        m_temp.clear();
        return done ? 1 : SP_ERROR;
    }

    int AbortDoc() override
    {
        const bool had = m_job != nullptr;
        Discard();
        return had ? 1 : SP_ERROR;
    }

    const CPrinterEntry& Printer() const { return m_printer; }
    const CString& Output() const { return m_output; }
    void SetOutput(const CString& output) { m_output = output; }
    ABORTPROC m_abortProc = nullptr;

private:
    // Drops the job first and then its file. With no job open it does nothing, so the destructor
    // can call it after EndDoc() or AbortDoc().
    void Discard()
    {
        m_job.reset();
        m_page = false;
        if (!m_temp.empty()) std::remove(m_temp.c_str());
        m_temp.clear();
    }

    CPrinterEntry m_printer;
    DEVMODE m_settings;
    CString m_output;
    CSize m_size;
    CString m_title;
    std::unique_ptr<gdi::PdfBackEnd> m_job;
    bool m_page = false;
    std::string m_temp;
    std::string m_target;
};

class CPrinterDC : public CDC {
public:
    CPrinterDC(const CPrinterEntry& printer, const DEVMODE& settings, const CString& output)
    {
        auto backEnd = std::make_unique<PrinterBackEnd>(printer, settings, output);
        // The pointer is taken before ownership moves to the DC. It doesn't keep the back end
        // alive, which is why Printer() asks BackEnd() first.
        m_printer = backEnd.get();
        AttachBackEnd(std::move(backEnd));
    }
    // Null once the job ended (the DC then has no target).
    PrinterBackEnd* Printer() const { return BackEnd() ? m_printer : nullptr; }

private:
    PrinterBackEnd* m_printer = nullptr;
};

std::mutex g_dcLock;

// The printer DCs made by CreateDC, by handle.
std::map<HDC, std::unique_ptr<CPrinterDC>>& PrinterDCs()
{
    static std::map<HDC, std::unique_ptr<CPrinterDC>> dcs;
    return dcs;
}

// Finds the printer behind a handle, or null for a handle that is no printer DC or whose DC has
// lost its target. The lock covers the search alone; the pointer is good for as long as the DC
// keeps its back end.
PrinterBackEnd* PrinterOfHandle(HDC hdc)
{
    std::lock_guard<std::mutex> guard(g_dcLock);
    for (const auto& [handle, dc] : PrinterDCs())
        if (dc->GetSafeHdc() == hdc || handle == hdc)
            return dc->Printer();
    return nullptr;
}

}  // namespace

// ---- paper

CSize printing::PaperPixels(short paper, short orientation, int dpi)
{
    // Sizes in tenths of a millimetre, or in thousandths of an inch for the American papers.
    struct Size {
        short paper;
        int width;
        int height;
        bool inches;
    };
    static constexpr Size kSizes[] = {
        {DMPAPER_LETTER, 8500, 11000, true}, {DMPAPER_LEGAL, 8500, 14000, true}, {DMPAPER_A3, 2970, 4200, false},
        {DMPAPER_A4, 2100, 2970, false},     {DMPAPER_A5, 1480, 2100, false},
    };
    // Entry 3 is A4, which stays in place when no entry matches.
    Size size = kSizes[3];
    for (const Size& s : kSizes)
        if (s.paper == paper)
            size = s;
    auto pixels = [&](int length) {
        // Units to the inch: 1000 thousandths, or 254 tenths of a millimetre. Adding half of that
        // rounds to the nearest pixel: A4's width at 600 dpi is (2100 * 600 + 127) / 254 = 4961,
        // Letter's is 8500 * 600 / 1000 = 5100.
        const long long per = size.inches ? 1000 : 254;
        return static_cast<int>((static_cast<long long>(length) * dpi + per / 2) / per);
    };
    CSize result(pixels(size.width), pixels(size.height));
    if (orientation == DMORIENT_LANDSCAPE)
        std::swap(result.cx, result.cy);
    return result;
}

// ---- DCs

HDC CreateDC(LPCSTR, LPCSTR lpszDevice, LPCSTR lpszOutput, const DEVMODE* lpInitData)
{
    IPrinterList& list = AfxGetPrinterList();
    const CString name = lpszDevice && *lpszDevice ? CString(lpszDevice) : list.GetDefaultPrinter();
    for (const CPrinterEntry& printer : list.GetPrinters()) {
        if (printer.name != name)
            continue;
        DEVMODE settings;
        if (lpInitData)
            settings = *lpInitData;
        else
            settings.dmPaperSize = printing::SystemPaper();
        // Cleared first and filled with at most CCHDEVICENAME - 1 characters, so the name is
        // always terminated. A longer name is cut here, but PrinterOf() still answers the full one
        // from the printer's entry.
        std::memset(settings.dmDeviceName, 0, sizeof(settings.dmDeviceName));
        std::strncpy(settings.dmDeviceName, name.GetString(), CCHDEVICENAME - 1);
        if (settings.dmCopies < 1)
            settings.dmCopies = 1;
        auto dc = std::make_unique<CPrinterDC>(printer, settings, CString(lpszOutput ? lpszOutput : ""));
        HDC handle = dc->GetSafeHdc();
        std::lock_guard<std::mutex> guard(g_dcLock);
        // The map owns the DC from here on; callers hold just the handle and end it with
        // DeleteDC().
        PrinterDCs()[handle] = std::move(dc);
        return handle;
    }
    return nullptr;
}

BOOL DeleteDC(HDC hdc)
{
    // Declared outside the locked block so that the DC is destroyed after the lock is released.
    // Its destructor may remove a file, and other threads need not wait for that.
    std::unique_ptr<CPrinterDC> dc;
    {
        std::lock_guard<std::mutex> guard(g_dcLock);
        auto it = PrinterDCs().find(hdc);
        if (it == PrinterDCs().end())
            return FALSE;
        dc = std::move(it->second);
        PrinterDCs().erase(it);
    }
    return TRUE;  // an open job is dropped with the DC, its file removed
}

int SetAbortProc(HDC hdc, ABORTPROC proc)
{
    PrinterBackEnd* p = PrinterOfHandle(hdc);
    if (!p)
        return SP_ERROR;
    p->m_abortProc = proc;
    return 1;
}

CString printing::PrinterOf(HDC hdc)
{
    PrinterBackEnd* p = PrinterOfHandle(hdc);
    return p ? p->Printer().name : CString();
}

bool printing::WritesFile(HDC hdc)
{
    PrinterBackEnd* p = PrinterOfHandle(hdc);
    return p && p->Printer().pdf;
}

bool printing::MakesCopies(HDC hdc)
{
    PrinterBackEnd* p = PrinterOfHandle(hdc);
    return p && !p->Printer().pdf;
}

CString printing::OutputOf(HDC hdc)
{
    PrinterBackEnd* p = PrinterOfHandle(hdc);
    return p ? p->Output() : CString();
}

void printing::SetOutput(HDC hdc, const CString& output)
{
    if (PrinterBackEnd* p = PrinterOfHandle(hdc))
        p->SetOutput(output);
}

BOOL printing::QueryAbort(HDC hdc)
{
    PrinterBackEnd* p = PrinterOfHandle(hdc);
    // A handle that is no printer DC answers TRUE as well, so the caller simply goes on.
    return p && p->m_abortProc ? p->m_abortProc(hdc, 0) : TRUE;
}

// ---- enumeration

BOOL EnumPrinters(DWORD, LPSTR, DWORD Level, BYTE* pPrinterEnum, DWORD cbBuf, DWORD* pcbNeeded, DWORD* pcReturned)
{
    if (pcReturned)
        *pcReturned = 0;
    if (Level != 4 || !pcbNeeded || !pcReturned)
        return FALSE;
    const std::vector<CPrinterEntry> printers = AfxGetPrinterList().GetPrinters();
    // Room for the records plus each name with its terminator. With 24-byte records, printers
    // named "PDF" and "Office" need 2 * 24 + 4 + 7 = 59 bytes.
    size_t needed = printers.size() * sizeof(PRINTER_INFO_4);
    for (const CPrinterEntry& p : printers)
        needed += static_cast<size_t>(p.name.GetLength()) + 1;
    if (needed > 0xFFFFFFFFu)
        return FALSE;
    *pcbNeeded = static_cast<DWORD>(needed);
    // The size has been reported by now, so a first call with a null buffer learns how much to
    // allocate. The list is read anew on each call and may have grown since, so the second call's
    // answer needs checking too.
    if (!pPrinterEnum || cbBuf < needed)
        return FALSE;
    // The records first, then the names they point at.
    auto* records = reinterpret_cast<PRINTER_INFO_4*>(pPrinterEnum);
    char* names = reinterpret_cast<char*>(pPrinterEnum + printers.size() * sizeof(PRINTER_INFO_4));
    for (size_t i = 0; i < printers.size(); ++i) {
        const size_t length = static_cast<size_t>(printers[i].name.GetLength());
        std::memcpy(names, printers[i].name.GetString(), length + 1);
        records[i].pPrinterName = names;
        records[i].pServerName = nullptr;
        records[i].Attributes = printers[i].pdf ? PRINTER_ATTRIBUTE_LOCAL : PRINTER_ATTRIBUTE_NETWORK;
        names += length + 1;
    }
    *pcReturned = static_cast<DWORD>(printers.size());
    return TRUE;
}
