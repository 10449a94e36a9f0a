// The program started in the test's own process on the headless display, with a private
// configuration, opening a file: what a real window of the program must show for the same steps.
#pragma once

#include "AppTestSupport.h"

#include "app/program/Kantorel4App.h"
#include "platform/display/HeadlessDisplay.h"
#include "platform/gdi/CDC.h"
#include "platform/ui/WinThread.h"
#include "tests/platform/display/HeadlessScreen.h"
#include "ui/palettebar/PaletteBar.h"
#include "ui/palettebar/PaletteManager.h"
#include "render/draw/ScoreDrawer.h"
#include "render/layout/LineStaff.h"
#include "render/layout/PageLine.h"
#include "score/model/Measure.h"
#include "score/model/Part.h"
#include "score/model/Score.h"
#include "score/model/System.h"
#include "score/model/SystemManager.h"
#include "view/ScoreEditController.h"
#include "view/ScoreView.h"
#include "view/ScoreViewDocument.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

// The pixels of a rectangle (0xRRGGBB each, rows top down).
struct PixelShot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    bool operator==(const PixelShot&) const = default;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
    PixelShot Cut(const CRect& r) const
    {
        PixelShot out;
        out.width = r.Width();
        out.height = r.Height();
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                out.pixels.push_back(x >= 0 && y >= 0 && x < width && y < height ? At(x, y) : 0xFF000000u);
        return out;
    }
};

// Where the headless view's rectangle (in the headless client) lies in the real window's shot:
// the offset at which the two pictures agree best, with the number of pixels that differ there.
struct Placement {
    CPoint offset;
    size_t differing = SIZE_MAX;
};
inline Placement Place(const PixelShot& real, const PixelShot& headless, const CRect& view)
{
    const PixelShot want = headless.Cut(view);
    Placement best;
    const auto differing = [&](CPoint o, int step) {
        size_t n = 0;
        for (int y = 0; y < want.height; y += step)
            for (int x = 0; x < want.width; x += step) {
                const int rx = view.left + o.x + x, ry = view.top + o.y + y;
                n += rx < 0 || ry < 0 || rx >= real.width || ry >= real.height || real.At(rx, ry) != want.At(x, y);
            }
        return n;
    };
    // The real window may hold the menu bar above its client: a sparse look finds the offset.
    for (int dy = -8; dy <= 40; ++dy)
        for (int dx = -8; dx <= 8; ++dx)
            if (const size_t n = differing(CPoint(dx, dy), 7); n < best.differing) best = {CPoint(dx, dy), n};
    best.differing = differing(best.offset, 1);
    return best;
}

// A COLORREF (0x00BBGGRR) as 0xRRGGBB, the order of the X server's pixels.
inline uint32_t AsRgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

class CHeadlessProgram {
public:
    // Settings, documents and temporary files go below dir.
    explicit CHeadlessProgram(const fs::path& dir) : m_dir(dir)
    {
        for (const char* sub : {"config", "run", "docs", "tmp"}) fs::create_directories(m_dir / sub);
        for (const char* name : {"KANTOREL_CONFIG_DIR", "XDG_DOCUMENTS_DIR", "TEMP"}) {
            const char* v = std::getenv(name);
            m_saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        setenv("KANTOREL_CONFIG_DIR", (m_dir / "config").c_str(), 1);
        setenv("XDG_DOCUMENTS_DIR", (m_dir / "docs").c_str(), 1);
        setenv("TEMP", (m_dir / "tmp").c_str(), 1);
        RegReloadAll();
        AfxSetDisplay(&m_display);
        apptest::AnswerStartDialogs(true);
    }
    ~CHeadlessProgram()
    {
        if (m_app) {
            if (CDocManager* manager = AfxGetDocManager()) manager->CloseAllDocuments(TRUE);
            if (CWnd* main = m_app->m_pMainWnd; main && ::IsWindow(main->m_hWnd)) {
                m_app->m_pMainWnd = nullptr;
                main->DestroyWindow();
            }
            m_app->m_pMainWnd = nullptr;
            AfxPumpPending();
            m_app->ExitInstance();
            AfxSetDocManager(nullptr);
            m_app.reset();
        }
        AfxSetCommandLineArgs({});
        apptest::AnswerStartDialogs(false);
        AfxSetDisplay(nullptr);
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        RegReloadAll();
    }
    CHeadlessProgram(const CHeadlessProgram&) = delete;
    CHeadlessProgram& operator=(const CHeadlessProgram&) = delete;

    // Starts with the file, the main window's client the given size.
    bool Open(const std::string& file, CSize client) { return OpenAny(file, client) && View() != nullptr; }

    // The same, whatever view the file opens in.
    bool OpenAny(const std::string& file, CSize client)
    {
        m_app = std::make_unique<CKantorel4App>();
        m_app->SetInstanceFolder((m_dir / "run").string());
        AfxSetCommandLineArgs({CString(file.c_str())});
        if (!m_app->InitInstance() || !m_app->m_pMainWnd) return false;
        AfxPumpPending();
        CWnd* main = m_app->m_pMainWnd;
        CRect outer, inner;
        main->GetWindowRect(&outer);
        main->GetClientRect(&inner);
        main->MoveWindow(CRect(0, 0, outer.Width() - inner.Width() + client.cx, outer.Height() - inner.Height() + client.cy));
        // The palette bars float at the screen's left edge, over this window now: without their
        // windows they stay away, and the view shows whole.
        for (int i = 0; i < CPaletteManager::kPaletteCount; ++i)
            if (CPaletteBar* bar = GetPaletteManager().GetBar(i); bar && bar->m_hWnd)
                bar->DestroyWindow();
        AfxPumpPending();
        return true;
    }

    // The first view of the class in the open documents; null when none.
    template <class View>
    View* FindView() const
    {
        CDocManager* manager = AfxGetDocManager();
        if (!manager) return nullptr;
        for (const auto& t : manager->GetTemplates())
            for (CDocument* d : t->GetDocuments())
                for (CView* v : d->GetViews())
                    if (auto* view = dynamic_cast<View*>(v)) return view;
        return nullptr;
    }

    // Key presses and releases (virtual key, down) given at once, then taken: a modal loop that
    // one of them starts takes the ones after it.
    void KeyEvents(const std::vector<std::pair<UINT, bool>>& events)
    {
        for (const auto& [vk, down] : events) m_display.InjectKey(vk, down);
        AfxPumpPending();
    }

    // The display the program runs on, for input given from inside a modal loop.
    display::CHeadlessDisplay& Display() { return m_display; }

    // A window's client rectangle in the main window's client coordinates.
    CRect ClientRectOf(CWnd* w) const
    {
        CWnd* main = m_app ? m_app->m_pMainWnd : nullptr;
        if (!w || !main) return {};
        CRect r;
        w->GetClientRect(&r);
        w->ClientToScreen(&r);
        main->ScreenToClient(&r);
        return r;
    }

    CKantorel4View* View() const
    {
        CDocManager* manager = AfxGetDocManager();
        if (!manager) return nullptr;
        for (const auto& t : manager->GetTemplates())
            for (CDocument* d : t->GetDocuments())
                for (CView* v : d->GetViews())
                    if (auto* view = dynamic_cast<CKantorel4View*>(v)) return view;
        return nullptr;
    }

    // A key pressed and let go with the modifiers held, then the messages taken.
    void Key(UINT vk, bool shift = false, bool ctrl = false) { TypeKey(m_display, vk, shift, ctrl); }

    // The pointer moved to the point (main window client coordinates) with no button held.
    void Move(CPoint at)
    {
        CWnd* main = m_app ? m_app->m_pMainWnd : nullptr;
        if (!main) return;
        main->ClientToScreen(&at);
        m_display.InjectMouseMove(at);
        AfxPumpPending();
    }

    // A left-button drag through the points (main window client coordinates), as a hand moves.
    void Drag(const std::vector<CPoint>& points)
    {
        CWnd* main = m_app ? m_app->m_pMainWnd : nullptr;
        if (!main || points.empty()) return;
        const auto screen = [&](CPoint p) {
            main->ClientToScreen(&p);
            return p;
        };
        m_display.InjectMouseMove(screen(points.front()));
        AfxPumpPending();
        m_display.InjectButton(screen(points.front()), display::Button::Left, true);
        AfxPumpPending();
        for (size_t i = 1; i < points.size(); ++i) {
            m_display.InjectMouseMove(screen(points[i]));
            AfxPumpPending();
        }
        m_display.InjectButton(screen(points.back()), display::Button::Left, false);
        AfxPumpPending();
    }

    // The main window's client area once the timers due meanwhile have run, as the screen shows it.
    PixelShot Client()
    {
        for (int i = 0; i < 50; ++i) {
            AfxPumpPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        AfxPumpPending();
        PixelShot shot;
        CWnd* main = m_app ? m_app->m_pMainWnd : nullptr;
        if (!main) return shot;
        CBitmap screen;
        m_display.ComposeScreen(&screen);
        CRect client;
        main->GetClientRect(&client);
        CPoint origin(0, 0);
        main->ClientToScreen(&origin);
        shot.width = client.Width();
        shot.height = client.Height();
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x)
                shot.pixels.push_back(AsRgb(screen.GetPixel(origin.x + x, origin.y + y)));
        return shot;
    }

    // The main window's client point over the staff position (0x8000 the bottom line, one step a
    // line or space) at the time of the bar on the staff of the view's current page line, as the
    // view shows it now; (-1, -1) when the view shows no such place.
    CPoint StaffPoint(int staff, int bar, int time, int position)
    {
        CKantorel4View* view = View();
        CScoreEditController* controller = view ? view->GetController() : nullptr;
        auto* doc = view ? dynamic_cast<IScoreViewDocument*>(view->GetDocument()) : nullptr;
        if (!controller || !doc || !doc->GetScorePtr()) return CPoint(-1, -1);
        // The line staff's place comes from its last drawing.
        view->Invalidate(TRUE);
        view->UpdateWindow();
        AfxPumpPending();
        CPageLine* line = controller->EnsureValid() ? controller->GetPageLine() : nullptr;
        CLineStaff* lineStaff = line ? line->GetLineStaff(staff) : nullptr;
        const CSystemManager* grid = doc->GetScorePtr()->GetPart(controller->GetPartIndex())->GetGrid();
        const CMeasure* m = grid && bar < grid->GetSystemCount() ? grid->GetSystem(bar)->GetMeasure(staff) : nullptr;
        if (!lineStaff || !m || lineStaff->IndexOfMeasure(m) < 0) return CPoint(-1, -1);
        int x = lineStaff->GetDrawnGeometry().left;
        for (int i = 0; i < lineStaff->IndexOfMeasure(m); ++i) x += lineStaff->GetMeasure(i)->GetSystemWidth();
        x += m->GetContentLeft() + static_cast<int>(static_cast<long long>(m->GetContentWidth()) * m->TimeToPosition(time) / 32768);
        CScoreDrawer& drawer = controller->GetDrawer();
        drawer.SetCurrentLineStaff(lineStaff);
        const CPoint page(static_cast<int>(x * view->GetZoom() / 100), drawer.StaffPositionToY(0x80000 | position));
        const CPoint origin = view->ToPagePixels(CPoint(0, 0));
        const CRect client = ViewRect();
        return CPoint(page.x - origin.x + client.left, page.y - origin.y + client.top);
    }

    // The view's client rectangle in the main window's client coordinates.
    CRect ViewRect() const
    {
        CKantorel4View* view = View();
        CWnd* main = m_app ? m_app->m_pMainWnd : nullptr;
        if (!view || !main) return {};
        CRect r;
        view->GetClientRect(&r);
        view->ClientToScreen(&r);
        main->ScreenToClient(&r);
        return r;
    }

private:
    fs::path m_dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
    display::CHeadlessDisplay m_display;
    std::unique_ptr<CKantorel4App> m_app;
};
