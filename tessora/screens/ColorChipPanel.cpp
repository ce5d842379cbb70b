/*
 * Shows an archive's colours on an 8 x 8 grid of buttons and lets the user pick one or zoom in on
 * a group. Refresh reads the archive, has choice::LayoutChips sort the colours into cells, and
 * Paint turns the cells into button colours and captions. A click goes back to the same cells: one
 * colour is reported to the parent, several make a narrower window that is given to Refresh again.
 * The archive name, window and zoom level of the last successful Refresh are the starting point
 * for the next zoom.
 */
#include "tessora/screens/ColorChipPanel.h"

#include "tessora/core/ColorArchive.h"
#include "tessora/core/Statistics.h"
#include "tessora/core/TessoraApp.h"
#include "tessora/shell/ShellTrace.h"
#include "tessora/shell/TessoraShell.h"
#include "tessora/widgets/PicButton.h"

#include "platform/prompt.h"

#include <QResizeEvent>

namespace {

// Shows an empty chip, and also stands in for a colour when there is no application object to
// supply the monitor data.
constexpr COLORREF kGrey = 0xAFAFAF;

COLORREF ScreenColor(const double lab[3])
{
    const CTessoraApp* app = TheApp();
    if (!app)
        return kGrey;
    LabValue v{lab[0], lab[1], lab[2]};
    int out = 0;
    return COLORREF(ovLabToRGB(&v, &app->m_Monitor, &app->m_Gamma, &out));
}

} // namespace

CColorChipPanel::CColorChipPanel(QWidget* parent) : CWnd(parent) {}
CColorChipPanel::~CColorChipPanel() = default;

BOOL CColorChipPanel::Create(const QRect& rect, QWidget* parent, int id, const std::string& caption)
{
    if (parent)
        setParent(parent);
    setGeometry(rect);
    setObjectName(QString::number(id));
    SetDlgCtrlID(id);
    m_strCaption = caption;
    CTessoraShell* shell = TheShell();
    const QFont* small = shell && shell->m_pFontSmallBold ? shell->m_pFontSmallBold.get() : nullptr;
    for (int n = 0; n < choice::kChips; ++n) {
        // The panel is the Qt parent and deletes the chips; m_chips only refers to them.
        // Identifier 101 + n leads back to cell n, row n / 8 and column n % 8.
        auto* chip = new CPicButton(this);
        chip->setObjectName(QString::number(101 + n));
        chip->SetFrameWidth(2);
        chip->SetBackColor(kGrey);
        if (small)
            chip->SetFont(small);
        connect(chip, &QAbstractButton::clicked, this, [this, n] { OnChipClicked(101 + n); });
        m_chips[size_t(n)] = chip;
    }
    LayoutChips();
    if (m_pShowAll)
        m_pShowAll->setEnabled(false);
    hide();
    return TRUE;
}

void CColorChipPanel::LayoutChips()
{
    const int w = width(), h = height();
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            CPicButton* chip = m_chips[size_t(r * 8 + c)];
            // The array starts with null pointers, and a resize can arrive before Create has
            // filled it.
            if (!chip)
                continue;
            // Edges rounded to the nearest pixel, as MulDiv places them.
            const int x0 = int(stats::MulDiv(w, c, 8)), x1 = int(stats::MulDiv(w, c + 1, 8));
            const int y0 = int(stats::MulDiv(h, r, 8)), y1 = int(stats::MulDiv(h, r + 1, 8));
            // Each chip ends where its neighbour begins, so rounding leaves no gaps: a width of
            // 101 gives edges 0, 13 and 25, that is chips 13 and 12 wide.
            chip->setGeometry(x0, y0, x1 - x0, y1 - y0);
            chip->SetDrawRect(QRect(4, 4, x1 - x0 - 4, y1 - y0 - 4));
            chip->show();
        }
}

void CColorChipPanel::resizeEvent(QResizeEvent* e)
{
    CWnd::resizeEvent(e);
    LayoutChips();
}

int CColorChipPanel::Refresh(const std::string& archive, const double* centre, const double* half, BOOL fresh)
{
    if (fresh)
        m_nZoom = 0;
    std::vector<COLORREC> colors;
    ARCHIVE* ar = ArchiveOpen(archive);
    int result = 0;
    if (ar) {
        COLORREC rec;
        while (ArchiveReadNext(ar, &rec))
            colors.push_back(rec);
        ArchiveClose(ar);
        // The layout depends on m_nZoom, so a caller that zooms must change the level before it
        // calls Refresh.
        m_layout = choice::LayoutChips(colors, centre, half, m_nZoom);
        result = 1;
        m_strArchive = archive;
        m_bWindow = centre && half;
        // Stored only after the archive has opened; a failed zoom therefore leaves the previous
        // window in place.
        if (m_bWindow)
            for (int i = 0; i < 3; ++i) {
                m_centre[i] = centre[i];
                m_half[i] = half[i];
            }
    } else {
        m_layout = choice::ChipLayout{};
    }
    if (m_nZoom == 0 && m_pShowAll)
        m_pShowAll->setEnabled(false);
    Paint();
    ShellTrace("CHIPS " + std::to_string(m_layout.counted) + (m_layout.direct ? " direct" : " binned") + " zoom " +
               std::to_string(m_nZoom));
    return result;
}

void CColorChipPanel::Paint()
{
    for (int n = 0; n < choice::kChips; ++n) {
        CPicButton* chip = m_chips[size_t(n)];
        if (!chip)
            continue;
        const choice::ChipCell& cell = m_layout.cells[size_t(n)];
        const int row = n / 8;
        double lightness = 100;
        if (cell.count == 0) {
            chip->SetBackColor(kGrey);
            chip->SetWindowText("");
        } else if (cell.count == 1) {
            chip->SetBackColor(ScreenColor(cell.first.Lab));
            chip->SetWindowText(m_bShowCodes ? RecText(cell.first.Code) : std::string());
            lightness = cell.first.Lab[0];
        } else {
            // Lab values can be averaged per axis, which gives a group one representative colour.
            const double mean[3] = {cell.sum[0] / cell.count, cell.sum[1] / cell.count, cell.sum[2] / cell.count};
            chip->SetBackColor(ScreenColor(mean));
            chip->SetWindowText("(...)");
            lightness = mean[0];
        }
        // In the map, a row's lower lightness edge decides the text colour for the whole row. With
        // centre 50 and half 50, row 3 gives 50 and black text, row 4 gives 37.5 and white.
        if (!m_layout.direct)
            lightness = (m_centre[0] - m_half[0]) + 2 * m_half[0] * (7 - row) / 8.0;
        chip->SetTextColor(lightness >= 50 ? 0x000000 : 0xFFFFFF);
        chip->update();
    }
}

std::vector<std::string> CColorChipPanel::Captions() const
{
    std::vector<std::string> out;
    for (CPicButton* chip : m_chips)
        out.push_back(chip ? chip->GetWindowText() : std::string());
    return out;
}

void CColorChipPanel::OnChipClicked(int id)
{
    const int n = id - 101;
    if (n < 0 || n >= choice::kChips)
        return;
    const int row = n / 8, column = n % 8;
    const choice::ChipCell& cell = m_layout.cells[size_t(n)];
    if (cell.count == 1) {
        const std::string code = RecText(cell.first.Code);
        // The pointer is to a local string, so the parent must copy the code if it needs it after
        // the message.
        if (auto* owner = dynamic_cast<CWnd*>(parentWidget()))
            owner->SendMessage(WM_USER + 1, WPARAM(column + 256 * row), reinterpret_cast<LPARAM>(code.c_str()));
        return;
    }
    if (cell.count == 0) {
        plat::Beep();
        ShellTrace("BEEP empty chip");
        return;
    }
    // Only the binned map has cells with several colours, and that needs a window, so m_centre and
    // m_half are set from it here. The new window goes into locals because Refresh replaces the
    // layout that cell refers to.
    double centre[3], half[3];
    if (!choice::ZoomWindow(cell, m_centre, m_half, centre, half))
        return;
    if (m_pShowAll)
        m_pShowAll->setEnabled(true);
    ++m_nZoom;
    if (!Refresh(m_strArchive, centre, half, FALSE)) {
        plat::Beep();
        // The failed Refresh has emptied the layout, so the level goes back first and the old
        // window is then laid out again.
        --m_nZoom;
        const double oldCentre[3] = {m_centre[0], m_centre[1], m_centre[2]};
        const double oldHalf[3] = {m_half[0], m_half[1], m_half[2]};
        Refresh(m_strArchive, oldCentre, oldHalf, FALSE);
    }
}
