/*
 * Builds a tabbed dialog from a SheetSpec and moves values between its widgets and a control's
 * named properties. The constructor creates the widgets, records them in maps by field ID or
 * property name, and then calls Load to fill them. Edits stay in the widgets, and picked colours
 * in m_colors, until Apply checks the General page and writes all the pages to the control. OK
 * goes through accept, which closes the dialog only if Apply succeeds; Cancel writes nothing,
 * though it does not undo an earlier Apply.
 */
#include "controls/common/PropertySheet.h"

#include "controls/common/OleColor.h"

#include "platform/automation.h"
#include "platform/codepage.h"
#include "platform/prompt.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace ctl {

using namespace plat::automation;

// The spec is copied, but the control is held as a plain pointer and must outlive the sheet.
CControlPropertySheet::CControlPropertySheet(Object* control, const SheetSpec& spec, QWidget* parent)
    : QDialog(parent), m_control(control), m_spec(spec)
{
    setWindowTitle(tr("Properties"));
    m_tabs = new QTabWidget(this);

    auto* general = new QWidget;
    auto* form = new QFormLayout(general);
    for (const PageField& f : m_spec.general) {
        QWidget* w = nullptr;
        QString label = plat::ToQ(f.label);
        // Load and Apply cast each widget with static_cast according to the same kind, so the
        // widget type made here must agree with the casts there. Number, Range, Real and Text
        // share the line edit.
        switch (f.kind) {
        case PageField::List: {
            auto* c = new QComboBox;
            for (const auto& item : f.items)
                c->addItem(plat::ToQ(item));
            w = c;
            break;
        }
        case PageField::Check:
            w = new QCheckBox(label);
            // A check box shows its own label, so the row label is emptied to avoid showing it
            // twice.
            label.clear();
            break;
        default:
            w = new QLineEdit;
            break;
        }
        w->setObjectName(QString::number(f.id));
        form->addRow(label, w);
        m_fields[f.id] = w;
    }
    m_tabs->addTab(general, tr("General"));

    for (StockPage page : m_spec.stockPages) {
        auto* w = new QWidget;
        auto* fl = new QFormLayout(w);
        if (page == StockPage::Font) {
            for (const auto& prop : m_spec.fontProps) {
                auto* box = new QWidget;
                auto* face = new QLineEdit(box);
                // Load and Apply find the four editors of a font row by these object names;
                // renaming one here alone would make their findChild calls return null.
                face->setObjectName("face");
                auto* size = new QDoubleSpinBox(box);
                size->setObjectName("size");
                // The spin box enforces these limits itself, which is why Apply does not check the
                // font size.
                size->setRange(1, 200);
                auto* bold = new QCheckBox(tr("Bold"), box);
                bold->setObjectName("bold");
                auto* italic = new QCheckBox(tr("Italic"), box);
                italic->setObjectName("italic");
                auto* lay = new QHBoxLayout(box);
                lay->setContentsMargins(0, 0, 0, 0);
                lay->addWidget(face, 1);
                lay->addWidget(size);
                lay->addWidget(bold);
                lay->addWidget(italic);
                fl->addRow(plat::ToQ(prop), box);
                m_fontFields[prop] = box;
            }
            m_tabs->addTab(w, tr("Font"));
        } else {
            for (const auto& prop : m_spec.colorProps) {
                auto* button = new QPushButton;
                m_colorButtons[prop] = button;
                connect(button, &QPushButton::clicked, this, [this, prop, button] {
                    // The picker opens on the colour currently held in the sheet, which may be a
                    // choice not yet applied to the control.
                    QColor c = TranslateColor(m_colors[prop]);
                    QColor chosen;
                    int r = plat::DoModal(
                        "QColorDialog",
                        [&] {
                            QColorDialog dlg(c, this);
                            int res = dlg.exec();
                            chosen = dlg.selectedColor();
                            return res == QDialog::Accepted ? 1 : 2;
                        },
                        this);
                    // A cancelled dialog leaves an invalid colour and a result other than 1, so
                    // the held colour stays as it was.
                    if (r == 1 && chosen.isValid()) {
                        // A chosen colour is stored as plain red, green and blue, so it replaces a
                        // system colour number such as 0x80000005 with a fixed colour.
                        m_colors[prop] = ToOleColor(chosen);
                        button->setText(chosen.name());
                    }
                });
                fl->addRow(plat::ToQ(prop), button);
            }
            m_tabs->addTab(w, tr("Color"));
        }
    }

    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CControlPropertySheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Unlike OK, this button leaves the sheet open whether or not the values were accepted.
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, [this] { Apply(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);
    // Load looks widgets up in the maps, so it has to run after all the pages are built.
    Load();
}

QStringList CControlPropertySheet::PageTitles() const
{
    QStringList out;
    for (int i = 0; i < m_tabs->count(); ++i)
        out << m_tabs->tabText(i);
    return out;
}

// Returns null for an ID that is not on the General page; the font and colour widgets are not
// reachable this way.
QWidget* CControlPropertySheet::Field(int id) const
{
    auto it = m_fields.find(id);
    return it == m_fields.end() ? nullptr : it->second;
}

void CControlPropertySheet::SetFieldText(int id, const QString& text)
{
    // The cast gives null for an unknown ID, a list or a check box, and the call then does
    // nothing.
    if (auto* e = qobject_cast<QLineEdit*>(Field(id)))
        e->setText(text);
}

// Copies the control's current values into the widgets. A property that cannot be read or
// converted leaves its widget as it was built.
void CControlPropertySheet::Load()
{
    for (const PageField& f : m_spec.general) {
        Variant v;
        if (FAILED(m_control->GetProperty(f.prop, v)))
            continue;
        QWidget* w = m_fields[f.id];
        std::int32_t l = 0;
        double d = 0;
        bool b = false;
        std::string s;
        switch (f.kind) {
        case PageField::List:
            if (ToLong(v, l))
                static_cast<QComboBox*>(w)->setCurrentIndex(l);
            break;
        case PageField::Check:
            if (ToBool(v, b))
                static_cast<QCheckBox*>(w)->setChecked(b);
            break;
        case PageField::Real:
            if (ToDouble(v, d))
                static_cast<QLineEdit*>(w)->setText(QString::number(d, 'g', 10));
            break;
        case PageField::Text:
            if (ToString(v, s))
                static_cast<QLineEdit*>(w)->setText(plat::ToQ(s));
            break;
        // Handles Number and Range, which differ only in the check that Apply makes.
        default:
            if (ToLong(v, l))
                static_cast<QLineEdit*>(w)->setText(QString::number(l));
            break;
        }
    }
    for (auto& [prop, button] : m_colorButtons) {
        Variant v;
        std::int32_t l = 0;
        if (SUCCEEDED(m_control->GetProperty(prop, v)) && ToLong(v, l)) {
            m_colors[prop] = std::uint32_t(l);
            // Shown as the raw OLE value in eight hex digits, so 255 reads 0x000000ff.
            static_cast<QPushButton*>(button)->setText(QString("0x%1").arg(std::uint32_t(l), 8, 16, QChar('0')));
        }
    }
    for (auto& [prop, box] : m_fontFields) {
        Variant v;
        if (FAILED(m_control->GetProperty(prop, v)))
            continue;
        if (auto f = std::get_if<FontDesc>(&v)) {
            box->findChild<QLineEdit*>("face")->setText(plat::ToQ(f->face));
            box->findChild<QDoubleSpinBox*>("size")->setValue(f->size);
            // The page has only a bold switch, so weights from 600 up are shown as bold.
            box->findChild<QCheckBox*>("bold")->setChecked(f->weight >= 600);
            box->findChild<QCheckBox*>("italic")->setChecked(f->italic);
        }
    }
}

// Works in two passes: the General values are collected and checked first, and writing starts only
// when all have passed. The first bad field ends the call with a message.
bool CControlPropertySheet::Apply()
{
    // Every field is checked before anything is written.
    std::vector<std::pair<std::string, Variant>> values;
    for (const PageField& f : m_spec.general) {
        QWidget* w = m_fields[f.id];
        Variant v;
        bool ok = true;
        QString text;
        switch (f.kind) {
        case PageField::List:
            v = std::int32_t(static_cast<QComboBox*>(w)->currentIndex());
            break;
        case PageField::Check:
            v = static_cast<QCheckBox*>(w)->isChecked();
            break;
        case PageField::Text:
            v = plat::FromQ(static_cast<QLineEdit*>(w)->text());
            break;
        case PageField::Real: {
            text = static_cast<QLineEdit*>(w)->text().trimmed();
            double d = text.toDouble(&ok);
            ok = ok && std::isfinite(d) && d >= f.min && d <= f.max;
            v = d;
            break;
        }
        case PageField::Number:
        case PageField::Range: {
            text = static_cast<QLineEdit*>(w)->text().trimmed();
            // Empty text, "3.5" and values too large for an int all clear ok here; a Number field
            // has no further limit.
            int n = text.toInt(&ok);
            if (ok && f.kind == PageField::Range)
                ok = n >= f.min && n <= f.max;
            v = std::int32_t(n);
            break;
        }
        }
        if (!ok) {
            // For a Range field of 1 to 10, the text "11" gives "Enter a number between 1 and 10."
            std::string msg = f.kind == PageField::Number
                                  ? "Enter an integer."
                                  : "Enter a number between " + QString::number(f.min).toStdString() + " and " +
                                        QString::number(f.max).toStdString() + ".";
            // The General page was added first, so it is tab 0; it is brought forward so that the
            // focused field can be seen.
            m_tabs->setCurrentIndex(0);
            w->setFocus();
            plat::MessageBox(msg, plat::FromQ(windowTitle()), MB_OK | MB_ICONEXCLAMATION, this);
            return false;
        }
        values.emplace_back(f.prop, v);
    }
    for (auto& [prop, v] : values)
        m_control->PutProperty(prop, v);
    // Every colour held is written, changed or not. The cast to a signed number keeps all 32 bits,
    // so system colour numbers survive.
    for (auto& [prop, c] : m_colors)
        m_control->PutProperty(prop, std::int32_t(c));
    for (auto& [prop, box] : m_fontFields) {
        Variant cur;
        FontDesc f;
        // Starting from the control's present font keeps what the page does not show: character
        // set, underline and strikeout.
        if (SUCCEEDED(m_control->GetProperty(prop, cur)))
            if (auto p = std::get_if<FontDesc>(&cur))
                f = *p;
        QString face = box->findChild<QLineEdit*>("face")->text().trimmed();
        // A blank face name means no change, so the present face is kept.
        if (!face.isEmpty())
            f.face = plat::FromQ(face);
        f.size = box->findChild<QDoubleSpinBox*>("size")->value();
        f.weight = box->findChild<QCheckBox*>("bold")->isChecked() ? 700 : 400;
        f.italic = box->findChild<QCheckBox*>("italic")->isChecked();
        m_control->PutProperty(prop, f);
    }
    return true;
}

void CControlPropertySheet::accept()
{
    if (Apply())
        QDialog::accept();
}

} // namespace ctl
