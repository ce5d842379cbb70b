/*
 * Joins the serial control to the window: menu actions open and close the port, typed keys go out
 * through OnKeyText, and control events come back through OnComm. The constructor builds the
 * widgets and wires them; Form_Load must follow, as it puts the stored settings into the control
 * and sets the buffer and threshold properties. The menus and the status label are derived from
 * the control's PortOpen, so UpdatePortMenus has to run after a change of that state. Received
 * bytes pass through AppendReceived, which converts between the box's line ends and CR LF.
 */
#include "tools/linktool/frmMain.h"

#include "tools/linktool/CommTextBox.h"
#include "tools/linktool/ReceivedText.h"
#include "tools/linktool/frmProps.h"

#include "platform/codepage.h"
#include "platform/qt/printers.h"
#include "platform/prompt.h"
#include "platform/usersettings.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QStatusBar>
#include <QTextCursor>

#include <cstdlib>

namespace {

// The object name repeats the member name; the test commands address menu items by it, as in
// "click mnuOpenPort".
QAction* Item(QMenu* menu, const char* name, const QString& caption)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    return a;
}

// A whole number as the forms run time reads one; false for anything else.
bool ToNumber(const std::string& s, int& v)
{
    char* end = nullptr;
    long n = std::strtol(s.c_str(), &end, 10);
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    // strtol clamps an overflowing number to the limits of long, which then fails the range test
    // on a 64-bit long as on a 32-bit one. "12 " reads as 12, while "12x" stops at the x and is
    // refused.
    if (s.empty() || !end || *end != 0 || n < -32768 || n > 32767)
        return false;
    v = int(n);
    return true;
}

QString Q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

frmMain::frmMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("frmMain");
    QMenu* file = menuBar()->addMenu(Q("&File"));
    file->setObjectName("mnuFile");
    mnuPrint = Item(file, "mnuPrint", Q("&Stampa"));
    file->addSeparator();
    mnuQuit = Item(file, "mnuQuit", Q("&Esci"));
    QMenu* view = menuBar()->addMenu(Q("&Invio comandi"));
    view->setObjectName("mnuView");
    mnuUCase = Item(view, "mnuUCase", Q("Tutto maiuscole"));
    mnuLCase = Item(view, "mnuLCase", Q("Tutto minuscole"));
    mnuUCase->setCheckable(true);
    mnuLCase->setCheckable(true);
    view->addSeparator();
    mnuClear = Item(view, "mnuClear", Q("Cancella lista"));
    QMenu* com = menuBar()->addMenu(Q("&Comunicazione"));
    com->setObjectName("mnuCom");
    mnuOpenPort = Item(com, "mnuOpenPort", Q("&Connetti"));
    mnuClosePort = Item(com, "mnuClosePort", Q("&Disconnetti"));
    com->addSeparator();
    mnuProp = Item(com, "mnuProp", Q("&Proprietà"));

    m_text = new CommTextBox(this);
    m_text->setObjectName("txtComm");
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The box calls this for typed text before inserting it, so the sending and the case change
    // happen ahead of the display.
    m_text->OnKeyText = [this](const QString& t) { return OnKeyText(t); };
    setCentralWidget(m_text);

    statusBar()->setObjectName("sbrStatus");
    statusBar()->setSizeGripEnabled(false);
    m_status = new QLabel(this);
    m_status->setObjectName("Status");
    m_status->setToolTip(Q("Stato della comunicazione"));
    m_status->setFrameShape(QFrame::StyledPanel);
    m_info = new QLabel(this);
    m_info->setObjectName("Info");
    m_info->setToolTip(Q("Informazioni della comunicazione"));
    m_info->setFrameShape(QFrame::StyledPanel);
    statusBar()->addWidget(m_status);
    statusBar()->addWidget(m_info, 1);

    // The case options: at most one ticked; a click on a ticked one unticks it.
    connect(mnuUCase, &QAction::triggered, this, [this](bool on) {
        // setChecked does not emit triggered, so clearing the other option here cannot set off its
        // handler in turn.
        if (on)
            mnuLCase->setChecked(false);
    });
    connect(mnuLCase, &QAction::triggered, this, [this](bool on) {
        if (on)
            mnuUCase->setChecked(false);
    });
    connect(mnuClear, &QAction::triggered, this, [this] { m_text->clear(); });
    connect(mnuQuit, &QAction::triggered, this, &QWidget::close);
    connect(mnuPrint, &QAction::triggered, this, [this] { PrintText(); });
    connect(mnuProp, &QAction::triggered, this, [this] { ShowProperties(); });
    connect(mnuOpenPort, &QAction::triggered, this, [this] {
        TogglePort();
        m_info->setText(Q("Attesa comandi..."));
    });
    connect(mnuClosePort, &QAction::triggered, this, [this] {
        TogglePort();
        m_info->clear();
    });
    // The control calls this on the window's thread, so OnComm may touch widgets directly.
    m_comm.OnComm = [this] { OnComm(); };
}

// Each stored value is tried on the control, and a refused one is reported and replaced by a
// default, so the window starts with usable settings. The port itself stays closed until the user
// connects.
void frmMain::Form_Load()
{
    setWindowTitle(kTitle);
    resize(408, 346);

    std::string settings = plat::GetSetting(kTitle, kSection, "Settings", "9600,N,8,1");
    // An empty stored text skips the control and keeps its initial "9600,N,8,1".
    if (!settings.empty() && !m_comm.SetSettings(settings)) {
        plat::MessageBox("Impostazioni errate (Settings)\n" + m_comm.ErrorDescription(), kTitle, MB_OK | MB_ICONSTOP,
                         this);
        m_comm.SetSettings("9600,N,8,1");
    }
    // A stored number the control refuses (or no number at all): the message
    // and the built-in value.
    auto number = [this](const char* key, const char* def, auto set, int fallback) {
        // The default covers a missing value; an empty stored one returns early and leaves the
        // control alone. A stored Handshaking of "9" is a number but is refused by the setter, so
        // the control's error is shown and 0 is set. "abc" never reaches the setter, so the
        // message supplies its own reason.
        std::string text = plat::GetSetting(kTitle, kSection, key, def);
        if (text.empty())
            return;
        int v = 0;
        std::string why;
        if (!ToNumber(text, v))
            why = "Type mismatch";
        else if (!set(v))
            why = m_comm.ErrorDescription();
        else
            return;
        plat::MessageBox(std::string("Impostazioni errate (") + key + ")\n" + why, kTitle, MB_OK | MB_ICONSTOP, this);
        set(fallback);
    };
    number(
        "CommPort", "1", [this](int v) { return m_comm.SetCommPort(v); }, 1);
    number(
        "Handshaking", "0", [this](int v) { return m_comm.SetHandshaking(v); }, 0);
    EnterSequence = plat::GetSetting(kTitle, kSection, "EnterSequence", "\r");

    // InputLen 0 lets one Input call take the whole buffer, which OnComm relies on when it appends
    // an arrival in a single step.
    m_comm.DTREnable = true;
    m_comm.InBufferSize = 1024;
    m_comm.InputLen = 0;
    m_comm.InputMode = 1;
    m_comm.NullDiscard = true;
    m_comm.OutBufferSize = 512;
    m_comm.RThreshold = 1;
    m_comm.RTSEnable = true;
    m_comm.SThreshold = 1;

    m_text->clear();
    // "FixedSys" has no counterpart here: the house's fixed-width face.
    QFont font("Liberation Mono", 9);
    font.setStyleHint(QFont::TypeWriter);
    m_text->setFont(font);
    QPalette pal = m_text->palette();
    pal.setColor(QPalette::Text, QColor(0, 0, 255));
    m_text->setPalette(pal);
    m_status->clear();
    m_info->clear();
    UpdatePortMenus();
}

QString frmMain::StatusText() const
{
    return m_status->text();
}

QString frmMain::InfoText() const
{
    return m_info->text();
}

// Asks the control each time and keeps no flag, so the result is also right when the port was
// closed from OnComm or reopened by the properties dialog.
void frmMain::UpdatePortMenus()
{
    bool open = m_comm.PortOpen();
    mnuClosePort->setEnabled(open);
    mnuOpenPort->setEnabled(!open);
    m_status->setText(open ? Q("Connesso") : Q("Non connesso"));
}

// Serves both Connect and Disconnect by asking for the opposite of the present state. On a refusal
// the error is shown and the menus stay as they were.
void frmMain::TogglePort()
{
    if (!m_comm.SetPortOpen(!m_comm.PortOpen())) {
        plat::MessageBox(m_comm.ErrorDescription(), kTitle, MB_OK | MB_ICONSTOP, this);
        return;
    }
    UpdatePortMenus();
}

void frmMain::AppendReceived(const QString& text)
{
    // The editor separates lines with a single LF, but AppendReceivedText counts and edits CR LF
    // text, so each line end weighs two characters towards the trimming limit.
    QString box = m_text->toPlainText().replace('\n', QStringLiteral("\r\n"));
    QString result = AppendReceivedText(box, text);
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // A backspace at the start of an arrival can split a pair: "A\r\n" becomes "A\r", and removing
    // the stray CR leaves "A".
    result.remove('\r');
    m_text->setPlainText(result);
    // Replacing the whole text puts the cursor back at the start; without this, typed keys would
    // go in above the received text and the view would not follow it.
    m_text->moveCursor(QTextCursor::End);
}

// Changes the case first, so the device and the box get the same letters. With the port closed
// nothing is sent, but the box still takes the key.
QString frmMain::OnKeyText(const QString& text)
{
    QString shown = text;
    if (mnuUCase->isChecked())
        shown = shown.toUpper();
    else if (mnuLCase->isChecked())
        shown = shown.toLower();
    // Changing case leaves CR as it is, so Enter is still recognised here and replaced by
    // EnterSequence. Other text is converted to the code page's bytes.
    if (m_comm.PortOpen())
        m_comm.Output(shown == "\r" ? EnterSequence : plat::FromQ(shown));
    return shown;
}

void frmMain::OnComm()
{
    static const struct {
        int code;
        const char* text;
    } kTexts[] = {
        {2, "Ricezione in corso..."},
        {1, "Attesa invio..."},
        {3, "Operazione completata"},
        {4, "Segnale DSR..."},
        {5, "Segnale CD..."},
        {6, "Segnale Ring..."},
        {7, "Fine del file..."},
        {1001, "Errore: segnale Break..."},
        {1002, "Errore: segnale CTS Timeout..."},
        {1003, "Errore: segnale DSR Timeout"},
        {1004, "Errore: Framing"},
        {1006, "Errore: Overrun"},
        {1007, "Errore: segnale CD Timeout..."},
        {1008, "Errore: buffer di recezione insufficiente..."},
        {1009, "Errore: parità"},
        {1010, "Errore: buffer di trasmissione saturo..."},
        {1011, "Errore: segnale DCB..."},
    };
    // The text starts as the control's own description for a lost port, or as "unknown status"
    // with the number, and is overwritten when the table holds the code.
    int code = m_comm.CommEvent();
    QString text;
    if (code == CommControl::kPortLost)
        text = QString::fromStdString(m_comm.ErrorDescription());
    else
        text = QString("Status sconosciuto (%1)...").arg(code);
    for (const auto& t : kTexts)
        if (t.code == code)
            text = Q(t.text);
    // Takes the bytes before the label changes and before a message box can appear, so the arrival
    // is already displayed.
    if (code == CommControl::comEvReceive)
        AppendReceived(plat::ToQ(m_comm.Input()));
    m_info->setText(text);
    // Codes 1 to 7 are ordinary events and only change the label. Others, such as 1010 for a full
    // send buffer, also beep and ask; Cancel closes the port and OK leaves it alone.
    if (code < 1 || code > 7) {
        plat::Beep();
        int answer =
            plat::MessageBox(plat::FromQ(text), "Click Cancel to quit, OK to ignore.", MB_OKCANCEL | MB_ICONSTOP, this);
        if (answer == IDCANCEL)
            m_comm.SetPortOpen(false);
    }
    // Runs after the question, because the answer may have closed the port.
    UpdatePortMenus();
}

void frmMain::PrintText()
{
    QPrinter printer;
    if (!plat::SelectPrinter(printer)) {
        plat::MessageBox("No printer is installed.", kTitle, MB_OK | MB_ICONSTOP, this);
        return;
    }
    QPainter p;
    if (!p.begin(&printer)) {
        plat::MessageBox("The printer cannot print.", kTitle, MB_OK | MB_ICONSTOP, this);
        return;
    }
    // "Courier" 10 points: the house's fixed-width face.
    QFont font("Liberation Mono", 10);
    font.setStyleHint(QFont::TypeWriter);
    p.setFont(font);
    // Measured against the printer, since screen metrics would give line heights in the wrong
    // resolution.
    QFontMetrics fm(font, &printer);
    QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    // The painter's origin is already the corner of the printable area, so just the size of this
    // rectangle matters.
    page.moveTo(0, 0);
    int y = fm.ascent();
    for (const QString& line : m_text->toPlainText().split('\n')) {
        // drawText takes the baseline, so a line fits while its descent stays on the page. With
        // ascent 40, descent 10, spacing 50 and height 1000, the twentieth baseline is 990 and
        // still fits; the next starts a new page.
        if (y + fm.descent() > page.height()) {
            printer.newPage();
            y = fm.ascent();
        }
        p.drawText(0, y, line);
        y += fm.lineSpacing();
    }
    p.end();
}

void frmMain::ShowProperties()
{
    // The dialog applies and stores the values itself on OK, so the modal result needs no handling
    // here.
    frmProps dlg(*this, this);
    plat::DoModal(
        "frmProps", [&dlg] { return dlg.exec() == QDialog::Accepted ? IDOK : IDCANCEL; }, this);
}

void frmMain::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    Layout();
}

void frmMain::Layout()
{
    int bar = statusBar()->height();
    // Keeps the width positive in a very narrow window. At 408 pixels wide with a bar 24 high, the
    // status label gets (408 - 24) / 3 = 128 and the info label stretches over the rest.
    if (bar < width())
        m_status->setFixedWidth((width() - bar) / 3);
}
