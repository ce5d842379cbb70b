// The chip panel: the colours of an archive as 8 x 8 chips, a map by
// chroma (columns) and lightness (rows) of one hue window, or one chip per
// colour when few are in view (ColorChoiceModel.h decides). A chip of one
// colour chooses it (WM_USER+1 to the parent, lParam the code); a chip of
// several zooms in on them.
#pragma once

#include "platform/qt/wnd.h"
#include "tessora/screens/ColorChoiceModel.h"

#include <QPointer>

#include <array>
#include <string>

class CPicButton;

class CColorChipPanel : public CWnd {
public:
    explicit CColorChipPanel(QWidget* parent = nullptr);
    ~CColorChipPanel() override;

    // The window, hidden, with its 64 chips; the owner shows and moves it.
    virtual BOOL Create(const QRect& rect, QWidget* parent, int id, const std::string& caption);
    // Fills the chips from the archive for the window (null centre: the
    // whole archive); 0 when the archive does not open.
    int Refresh(const std::string& archive, const double* centre, const double* halfWidths, BOOL freshView);
    // A chip clicked (identifier 101 to 164).
    void OnChipClicked(int id);
    // Moves and resizes the chips to the panel's size.
    void LayoutChips();

    CPicButton* Chip(int row, int column) const { return m_chips[size_t(row * 8 + column)]; }
    const choice::ChipLayout& Layout() const { return m_layout; }
    int ZoomLevel() const { return m_nZoom; }
    // The chips' captions, row by row ("" for an empty chip).
    std::vector<std::string> Captions() const;

    BOOL m_bShowCodes = TRUE;
    QPointer<QWidget> m_pShowAll; // the owner's show-all button, not owned

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void Paint();

    std::string m_strArchive;
    double m_centre[3] = {50, 50, 180};
    double m_half[3] = {50, 50, 15};
    bool m_bWindow = false;
    std::array<CPicButton*, choice::kChips> m_chips{};
    choice::ChipLayout m_layout;
    std::string m_strCaption;
    int m_nZoom = 0;
};
