// The monitor calibration dialog: a gamma test (a striped pattern against a
// solid grey) and, with a monitor profile, a white-point temperature bar over
// test colours drawn with the calibration being edited.
#pragma once

#include "chroma/ovChroma.h"

#include <QDialog>
#include <QImage>

class QComboBox;
class QLabel;
class QScrollBar;

namespace chroma {

struct GammaTexts;

class GammaDlg : public QDialog {
public:
    // gamma must not be null; profile may be. The records change only in
    // Confirm().
    GammaDlg(int flags, GammaValues* gamma, MonitorProfile* profile, const GammaTexts& texts,
             QWidget* parent = nullptr);
    ~GammaDlg() override;

    // Gamma of the bar's position, limited to 0.5 .. 4 as drawn.
    double ShownGamma() const;
    // The profile the test colours are drawn with.
    MonitorProfile WorkingProfile() const;
    // What OK stores into the caller's records.
    void Confirm();

    QScrollBar* GammaBar() const { return gammaBar_; }
    QScrollBar* TempBar() const { return tempBar_; }
    QComboBox* PhosphorList() const { return phosphors_; }
    QLabel* GammaText() const { return gammaText_; }
    QLabel* TempText() const { return tempText_; }
    QWidget* PictureArea() const { return picture_; }
    QWidget* TestArea() const { return testArea_; }

    // Painting of the two areas, also used to check them without a screen.
    void PaintPicture(class QPainter& p, const QRect& r) const;
    void PaintTestArea(class QPainter& p, const QRect& r) const;

    void accept() override;

private:
    void Refresh();

    int flags_;
    GammaValues* gamma_;
    MonitorProfile* profile_;
    QScrollBar* gammaBar_ = nullptr;
    QScrollBar* tempBar_ = nullptr;
    QComboBox* phosphors_ = nullptr;
    QLabel* gammaText_ = nullptr;
    QLabel* tempText_ = nullptr;
    QWidget* picture_ = nullptr;
    QWidget* testArea_ = nullptr;
    mutable QImage pattern_; // the gamma test's striped pattern
};

} // namespace chroma
