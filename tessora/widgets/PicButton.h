// The owner-drawn buttons of every page: the picture button (plain, push or
// toggle, with a picture, a caption in a rectangle of its own, a black border
// and a bevel), the canister button that draws a cylinder filled to its
// level, and the hue bar. Drawn with QPainter the way GDI drew them, pixel
// for pixel where the pages rely on it.
#pragma once

#include "platform/wintypes.h"
#include "tessora/widgets/CanisterEntry.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QRect>

#include <string>

class CColorantRec;
class QPainter;

class CPicButton : public QAbstractButton {
public:
    explicit CPicButton(QWidget* parent = nullptr);
    ~CPicButton() override;

    void SetButtonMode(int mode) { m_nMode = mode; }
    int GetButtonMode() const { return m_nMode; }
    void SetFrameWidth(int w) { m_nFrameWidth = w; }
    int GetFrameWidth() const { return m_nFrameWidth; }
    void SetMargin(int w) { m_nMargin = w; }
    void SetBackColor(COLORREF c) { m_crBack = c; }
    COLORREF GetBackColor() const { return m_crBack; }
    void SetTextColor(COLORREF c) { m_crText = c; }
    // The caller keeps the font alive as long as the button; null: the
    // widget's own font.
    void SetFont(const QFont* font) { m_pFont = font; }
    void SetStyle(UINT style) { m_nStyle = style; }
    void SetDrawRect(const QRect& r) { m_rcDraw = r; }
    QRect GetDrawRect() const { return m_rcDraw; }
    // Stored only in mode 2 (toggle).
    void SetCheck(int check);
    int GetCheck() const { return m_nCheck; }
    // The pictures: the button keeps a copy; a null pixmap leaves it
    // without that picture.
    void SetBitmap(const QPixmap& pm) { m_bmNormal = pm; }
    void SetDownBitmap(const QPixmap& pm) { m_bmDown = pm; }
    void SetDisabledBitmap(const QPixmap& pm) { m_bmDisabled = pm; }
    // Where the picture goes (left, top); its size comes from the picture.
    void SetImagePos(int x, int y) { m_rcImage = QRect(x, y, 0, 0); }
    QRect GetImageRect() const { return m_rcImage; }

    // The caption (Windows-1252) and the owner's own text, never drawn.
    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;
    std::string m_strText;

    // Draws the whole button on `p` (what a paint does), as if held down
    // when `down`.
    virtual void DrawItem(QPainter& p, bool down);

    // Mode values and style flags.
    enum { ModePlain = 0, ModePush = 1, ModeToggle = 2 };
    enum { StyleVCenter = 1, StyleLeft = 2 };

protected:
    void paintEvent(QPaintEvent* e) override;

    QPixmap m_bmNormal, m_bmDown, m_bmDisabled;
    QRect m_rcDraw;
    QRect m_rcImage;
    int m_nMode = ModePush;
    int m_nFrameWidth = 3;
    COLORREF m_crBack = COLORREF(-1);
    COLORREF m_crText = COLORREF(-1);
    const QFont* m_pFont = nullptr;
    int m_nCheck = 0;
    UINT m_nStyle = 0;
    int m_nMargin = 1;
};

class CCanButton : public CPicButton {
public:
    explicit CCanButton(QWidget* parent = nullptr);

    void ResetCanister();
    // Canister n (from 0) of the current machine's section in the machines
    // file. A missing entry leaves the numbers as they were.
    void LoadCanister(int n, const std::string& machinesFile);
    // Writes it back, or deletes the key when there is no colorant.
    // FALSE when the file cannot be written (it is then left as it was).
    BOOL SaveCanister(int n, const std::string& machinesFile) const;

    void DrawItem(QPainter& p, bool down) override;

    double m_dScale = 0;
    double m_dCapacity = 0;
    double m_dReserve = 0;
    double m_dLevel = 0;
    double m_dStoredLevel = 0;
    COLORREF m_crFill = 0;
    CColorantRec* m_pColorant = nullptr; // in the application's list, not owned
    int m_nColorant = -1;
    BOOL m_bCaptionArea = TRUE;
    BOOL m_bShowCanister = TRUE;
};

// A hue bar: a click picks a hue in steps of 30 degrees and tells the
// parent (WM_USER+2 with the hue when the parent is a CWnd, and the signal
// below in any case); the selected range is outlined.
class CHueButton : public CPicButton {
    Q_OBJECT
public:
    explicit CHueButton(QWidget* parent = nullptr);

    // The hue a click at x gives on a bar `width` wide.
    static int HueAt(int x, int width);

    void DrawItem(QPainter& p, bool down) override;

    double m_dHalfWidth = 0; // 0: no outline
    double m_dHue = 0;

signals:
    void HueChanged(int hue);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};
