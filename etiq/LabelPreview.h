// The label page drawn small: the printed fields of the application object
// in a page rectangle fitted into the control.
#pragma once

#include <QAbstractButton>
#include <QCursor>
#include <QRect>

#include <optional>

namespace etiq {

class CLabelPreview : public QAbstractButton {
    Q_OBJECT
public:
    explicit CLabelPreview(QWidget* parent = nullptr);

    void SetPreviewCursor(const QCursor& cursor);
    // Page size in tenths of a millimetre, in the chosen orientation.
    void SetPageSize(int width, int height);
    int PageWidth() const { return pageWidth_; }
    int PageHeight() const { return pageHeight_; }

    // Fits the page rectangle into the client area (less the 4-pixel edge)
    // and redraws.
    void FitToPaper();
    QRect PageRect() const { return pageRect_; }

    // Font size (tenths of a point) a field of `fontHeight` is previewed at
    // with `fontScale`: cut to a whole number, at least 10.
    static int PreviewFontSize(int fontHeight, double fontScale);
    // Font scale for a surface of `dpiY` pixels per inch and `y` pixels per
    // millimetre.
    static double FontScale(double dpiY, double y);

    QSize sizeHint() const override { return {220, 220}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::optional<QCursor> cursor_;
    QRect pageRect_;
    int pageWidth_ = 0;
    int pageHeight_ = 0;
};

} // namespace etiq
