/*
 * Shows one CLabelPreview filling a resizable window, with the page size handed in by the caller;
 * the preview itself refits the page whenever its geometry changes.
 */
#include "etiq/LabelPreviewDlg.h"

#include "etiq/LabelIcons.h"
#include "etiq/LabelPreview.h"
#include "etiq/LangStrings.h"

namespace etiq {

CLabelPreviewDlg::CLabelPreviewDlg(int pageWidth, int pageHeight, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("130"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    setWindowTitle(GetLangString(17));
    setWindowIcon(LabelIcon(ICON_LABEL));
    preview_ = new CLabelPreview(this);
    preview_->setObjectName(QStringLiteral("1014"));
    preview_->SetPreviewCursor(PreviewCursor());
    preview_->SetPageSize(pageWidth, pageHeight);
    // A click ends exec() with Rejected, the same result as closing the window.
    connect(preview_, &CLabelPreview::clicked, this, &QDialog::reject);
    resize(520, 560);
}

void CLabelPreviewDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Uses preview_, so the constructor must create it before the dialog is given a size.
    preview_->setGeometry(0, 0, width(), height());
}

} // namespace etiq
