/*
 * The text dialog takes its label and text from public fields just before it is shown, and writes
 * the text back only when OK is clicked, so a cancelled run leaves the caller's string as it was.
 * The two edit controls work apart from it: one adds text at its end, the other turns Enter into
 * window messages for a parent that can take them. The dialog font comes from the shell object,
 * and without one the widgets keep the font they have.
 */
#include "tessora/shell/ShellDialogs.h"

#include "tessora/core/TessoraApp.h"
#include "tessora/shell/TessoraShell.h"

#include <QFont>

#include "platform/codepage.h"
#include "platform/prompt.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

void ApplyDialogFont(QWidget* dialog)
{
    CTessoraShell* shell = TheShell();
    if (!dialog || !shell || !shell->m_pFontDialog)
        return;
    dialog->setFont(*shell->m_pFontDialog);
    for (QWidget* w : dialog->findChildren<QWidget*>())
        w->setFont(*shell->m_pFontDialog);
}

CTextDlg::CTextDlg(QWidget* parent) : QDialog(parent)
{
    auto* lay = new QVBoxLayout(this);
    m_pLabel = new QLabel(this);
    m_pEdit = new QLineEdit(this);
    auto* buttons = new QHBoxLayout;
    m_pOk = new QPushButton(this);
    m_pCancel = new QPushButton(this);
    buttons->addStretch();
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pCancel);
    lay->addWidget(m_pLabel);
    lay->addWidget(m_pEdit);
    lay->addLayout(buttons);
    m_pOk->setDefault(true);
    connect(m_pOk, &QPushButton::clicked, this, [this] {
        // Must come before done(), since the caller reads m_strText once DoModal returns.
        m_strText = plat::FromQ(m_pEdit->text());
        done(IDOK);
    });
    connect(m_pCancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
}

void CTextDlg::InitDialog()
{
    m_pLabel->setText(plat::ToQ(m_strLabel));
    m_pEdit->setText(plat::ToQ(m_strText));
    if (CTessoraApp* app = TheApp()) {
        m_pCancel->setText(plat::ToQ(app->GetText(9)));
        m_pOk->setText(plat::ToQ(app->GetText(94)));
    }
    m_pCancel->setVisible(m_bShowCancel);
    ApplyDialogFont(this);
}

int CTextDlg::DoModal()
{
    InitDialog();
    // Escape ends exec() with 0, which becomes IDCANCEL here.
    int r = plat::DoModal(
        "CTextDlg", [this] { return exec() == IDOK ? IDOK : IDCANCEL; }, parentWidget());
    return r == IDOK ? IDOK : IDCANCEL;
}

int CPlainEdit::AppendText(const std::string& text)
{
    // Counted in bytes of the converted text, as text.size() is: 10 bytes plus "abc" returns 13.
    int oldLength = int(plat::FromQ(toPlainText()).size());
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    bool undo = document()->isUndoRedoEnabled();
    // Turning undo off also empties the document's undo history, so earlier edits cannot be undone
    // after an append.
    document()->setUndoRedoEnabled(false);
    c.insertText(plat::ToQ(text));
    document()->setUndoRedoEnabled(undo);
    setTextCursor(c);
    ensureCursorVisible();
    return oldLength + int(text.size());
}

namespace {
bool IsEnter(QKeyEvent* e)
{
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
}

// The same key message, sent to the parent window when it speaks messages.
bool HandToParent(QWidget* self, QKeyEvent* e, UINT msg)
{
    auto* parent = dynamic_cast<CWnd*>(self->parentWidget());
    if (!parent)
        return false;
    // Repeat count in the low bits, bit 30 for a key already down: a held key with count 1 gives
    // 0x40000001.
    LPARAM flags = LPARAM(e->count()) | (e->isAutoRepeat() ? LPARAM(1) << 30 : 0);
    parent->SendMessage(msg, VK_RETURN, flags);
    return true;
}
} // namespace

void CKeyEdit::keyPressEvent(QKeyEvent* e)
{
    if (IsEnter(e) && HandToParent(this, e, WM_KEYDOWN)) {
        // A key press is followed by its character message, as Windows does it; the release sends
        // WM_KEYUP alone.
        HandToParent(this, e, WM_CHAR);
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void CKeyEdit::keyReleaseEvent(QKeyEvent* e)
{
    if (IsEnter(e) && HandToParent(this, e, WM_KEYUP))
        return;
    QLineEdit::keyReleaseEvent(e);
}
