// The kit's end-to-end variant: questions are answered from what the test
// queued (else their default answer) and recorded; modal windows run, so
// the test drives them; the test control listens at TESSADMIN_TEST_SOCKET.
//
// Commands, on <form>.<control> (object names):
//   show <form>               1 when the window is visible, else 0
//   click <form>.<control>    clicks the button (queued, like an operator)
//   text <form>.<control> t   types t into a text box or editable list
//   pick <form>.<control> t   selects the item t of a list, combo or tree
//   check <form>.<control>    checks an option button
//   read <form>.<control>     the control's text (enabled=0 appended when
//                             disabled; "|" between the lines of a text box)
//   tree <form>.<control>     the tree's nodes, "|" between them, children
//                             indented by two blanks
//   close <form>              closes the window (queued)
//   answer <IDYES|IDNO|IDOK|IDCANCEL|IDRETRY|path>
//                             the answer of the next message box (a name)
//                             or folder chooser or file dialog (a path)
//   answer #rrggbb            the colour the next colour chooser picks
//   open <class>              the visible window hands over to the window
//                             of that class (as its buttons do)
//   asked                     the messages asked so far, "|" between them
//   grab <png>                picture of the top window (modal first)
//   forms                     the visible windows' names
#include "tessadmin/KitFileChooser.h"
#include "tessadmin/KitForm.h"
#include "tessadmin/KitHelpers.h"
#include "tessadmin/KitPages.h"
#include "tessadmin/KitVariant.h"
#include "tessadmin/frmColbaseProp.h"

#include "e2e/TestControl.h"

#include "platform/codepage.h"
#include "platform/prompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>
#include <deque>

namespace {

std::deque<int>& QueuedAnswers()
{
    static std::deque<int> answers;
    return answers;
}

std::deque<int>& QueuedColours()
{
    static std::deque<int> colours;
    return colours;
}

std::deque<std::string>& QueuedFolders()
{
    static std::deque<std::string> folders;
    return folders;
}

QStringList& Asked()
{
    static QStringList asked;
    return asked;
}

QWidget* Form(const QString& name)
{
    QWidget* hidden = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name) {
            if (w->isVisible())
                return w;
            hidden = w;
        }
    return hidden;
}

QWidget* Control(const QString& path)
{
    QWidget* form = Form(path.section('.', 0, 0));
    if (!form)
        return nullptr;
    const QString name = path.section('.', 1);
    return name.isEmpty() ? form : form->findChild<QWidget*>(name);
}

QString Enabled(QWidget* w, const QString& text)
{
    return w->isEnabled() ? text : text + " enabled=0";
}

void TreeLines(QTreeWidgetItem* node, int depth, QStringList& out)
{
    out << QString(depth * 2, ' ') + node->text(0);
    for (int i = 0; i < node->childCount(); ++i)
        TreeLines(node->child(i), depth + 1, out);
}

int AnswerCode(const QString& name)
{
    static const std::pair<const char*, int> names[] = {
        {"IDOK", IDOK},         {"IDCANCEL", IDCANCEL}, {"IDABORT", IDABORT}, {"IDRETRY", IDRETRY},
        {"IDIGNORE", IDIGNORE}, {"IDYES", IDYES},       {"IDNO", IDNO}};
    for (const auto& [n, code] : names)
        if (name.compare(n, Qt::CaseInsensitive) == 0)
            return code;
    return 0;
}

void RegisterKitCommands(CTestControl& c)
{
    const auto missing = [](const QString& path) { return "ERR no " + path; };
    c.Register("show", [](const QString& a) {
        QWidget* w = Form(a.trimmed());
        return QString(w && w->isVisible() ? "1" : "0");
    });
    c.Register("forms", [](const QString&) {
        QStringList names;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !w->objectName().isEmpty())
                names << w->objectName();
        return names.join(' ');
    });
    c.Register("click", [missing](const QString& a) {
        auto* b = qobject_cast<QAbstractButton*>(Control(a.trimmed()));
        if (!b)
            return missing(a);
        if (!b->isEnabled() || !b->isVisible())
            return QString("ERR disabled");
        QTimer::singleShot(0, b, [b] { b->click(); });
        return QString("OK");
    });
    c.Register("text", [missing](const QString& a) {
        QWidget* w = Control(a.section(' ', 0, 0));
        const QString text = a.section(' ', 1);
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setText(text);
        else if (auto* cb = qobject_cast<QComboBox*>(w); cb && cb->isEditable())
            cb->setEditText(text);
        else
            return missing(a);
        return QString("OK");
    });
    c.Register("pick", [missing](const QString& a) {
        QWidget* w = Control(a.section(' ', 0, 0));
        const QString text = a.section(' ', 1);
        if (auto* l = qobject_cast<QListWidget*>(w)) {
            auto found = l->findItems(text, Qt::MatchExactly);
            if (found.isEmpty())
                return QString("ERR no item");
            l->setCurrentItem(found.front());
        } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
            int i = cb->findText(text);
            if (i < 0)
                return QString("ERR no item");
            cb->setCurrentIndex(i);
        } else if (auto* t = qobject_cast<QTreeWidget*>(w)) {
            auto found = t->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
            if (found.isEmpty())
                return QString("ERR no item");
            t->setCurrentItem(found.front());
        } else {
            return missing(a);
        }
        return QString("OK");
    });
    c.Register("check", [missing](const QString& a) {
        auto* r = qobject_cast<QAbstractButton*>(Control(a.trimmed()));
        if (!r)
            return missing(a);
        r->setChecked(true);
        return QString("OK");
    });
    c.Register("read", [missing](const QString& a) {
        QWidget* w = Control(a.trimmed());
        if (auto* e = qobject_cast<QLineEdit*>(w))
            return Enabled(e, e->text());
        if (auto* cb = qobject_cast<QComboBox*>(w))
            return Enabled(cb, cb->currentText());
        if (auto* l = qobject_cast<QLabel*>(w))
            return Enabled(l, l->text());
        if (auto* t = qobject_cast<QPlainTextEdit*>(w))
            return Enabled(t, t->toPlainText().replace('\n', '|'));
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            return Enabled(b, b->text() + (b->isCheckable() ? QString(" checked=%1").arg(b->isChecked()) : ""));
        if (auto* l = qobject_cast<QListWidget*>(w))
            return Enabled(l, l->currentItem() ? l->currentItem()->text() : QString());
        if (w)
            return Enabled(w, w->windowTitle());
        return missing(a);
    });
    c.Register("tree", [missing](const QString& a) {
        auto* t = qobject_cast<QTreeWidget*>(Control(a.trimmed()));
        if (!t)
            return missing(a);
        QStringList lines;
        for (int i = 0; i < t->topLevelItemCount(); ++i)
            TreeLines(t->topLevelItem(i), 0, lines);
        return lines.join('|');
    });
    c.Register("close", [missing](const QString& a) {
        QWidget* w = Form(a.trimmed());
        if (!w)
            return missing(a);
        QTimer::singleShot(0, w, [w] { w->close(); });
        return QString("OK");
    });
    c.Register("answer", [](const QString& a) {
        const QString v = a.trimmed();
        bool hex = false;
        const int rgb = v.mid(1).toInt(&hex, 16);
        if (v.startsWith('#') && v.size() == 7 && hex)
            QueuedColours().push_back(frmColbaseProp::kChosenColor | (rgb >> 16 & 0xFF) | (rgb & 0xFF00) |
                                      (rgb & 0xFF) << 16);
        else if (int code = AnswerCode(v))
            QueuedAnswers().push_back(code);
        else
            QueuedFolders().push_back(plat::FromQ(v));
        return QString("OK");
    });
    c.Register("asked", [](const QString&) { return Asked().join('|'); });
    c.Register("open", [](const QString& a) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = dynamic_cast<KitForm*>(w); form && form->isVisible()) {
                const std::string name = plat::FromQ(a.trimmed());
                QTimer::singleShot(0, form, [form, name] { form->HandOver(name); });
                return QString("OK");
            }
        return QString("ERR no window");
    });
    CTestControl* ctl = &c;
    c.Register("grab", [ctl](const QString& file) {
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t->isVisible() && !t->objectName().isEmpty()) {
                    w = t;
                    break;
                }
        if (!w)
            return QString("ERR no window");
        return ctl->Pictures().Save(file, w->grab().toImage());
    });
}

} // namespace

void InstallKitPrompts()
{
    plat::SetPromptHandler([](const plat::PromptRequest& r) {
        if (r.kind == plat::PromptRequest::Beep) {
            Asked() << "BEEP";
            return 0;
        }
        if (r.kind == plat::PromptRequest::Dialog && r.dialog == "ChooseColor") {
            Asked() << "ChooseColor";
            if (QueuedColours().empty())
                return IDCANCEL;
            const int colour = QueuedColours().front();
            QueuedColours().pop_front();
            return colour;
        }
        if (r.kind == plat::PromptRequest::Dialog)
            return r.run(); // the test drives the window
        Asked() << plat::ToQ(r.text).replace('\r', ' ').replace('\n', ' ');
        if (QueuedAnswers().empty())
            return plat::DefaultAnswer(r.style);
        int a = QueuedAnswers().front();
        QueuedAnswers().pop_front();
        return a;
    });
    const auto nextPath = [] {
        if (QueuedFolders().empty())
            return std::string();
        std::string f = QueuedFolders().front();
        QueuedFolders().pop_front();
        return f;
    };
    SetFolderAnswer(nextPath);
    SetFileAnswer(nextPath); // a file dialog takes the next queued path too
    SetFileAnswer([nextPath](bool) { return nextPath(); });
}

std::unique_ptr<QObject> StartKitVariant()
{
    const char* socket = std::getenv("TESSADMIN_TEST_SOCKET");
    if (!socket || !*socket)
        return nullptr;
    auto control = std::make_unique<CTestControl>();
    RegisterKitCommands(*control);
    if (const char* pictures = std::getenv("TESSADMIN_TEST_PICTURES"))
        control->SetPictureFolder(pictures);
    QString why;
    if (!control->Listen(socket, &why))
        KitTrace("CONTROL " + plat::FromQ(why));
    return control;
}
