// The label page shown large in a window of its own, resizable; a click on
// the page closes it.
#pragma once

#include <QDialog>

namespace etiq {

class CLabelPreview;

class CLabelPreviewDlg : public QDialog {
    Q_OBJECT
public:
    // Page size in tenths of a millimetre, as the print dialog's preview has it.
    CLabelPreviewDlg(int pageWidth, int pageHeight, QWidget* parent = nullptr);

    CLabelPreview* Preview() const { return preview_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CLabelPreview* preview_;
};

} // namespace etiq
