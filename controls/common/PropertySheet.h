// The property sheet of the "properties" verb: the control's "General"
// page, then the stock font and colour pages in the control's order. Each
// field is read from and written to the control through its automation
// names; an out-of-range number keeps the sheet open with a range message.
#pragma once

#include <QDialog>

#include <map>
#include <string>
#include <vector>

class QTabWidget;
class QWidget;

namespace plat::automation {
class Object;
}

namespace ctl {

struct PageField {
    enum Kind { List, Check, Number, Range, Real, Text };
    int id; // control ID on the page
    std::string label;
    std::string prop; // the property's automation name
    Kind kind;
    double min = 0, max = 0;        // Range and Real
    std::vector<std::string> items; // List: item i sets the value i

    PageField(int id_, std::string label_, std::string prop_, Kind kind_, double min_ = 0, double max_ = 0,
              std::vector<std::string> items_ = {})
        : id(id_), label(std::move(label_)), prop(std::move(prop_)), kind(kind_), min(min_), max(max_),
          items(std::move(items_))
    {
    }
};

enum class StockPage { Font, Color };

struct SheetSpec {
    std::vector<PageField> general;
    std::vector<StockPage> stockPages;
    std::vector<std::string> colorProps; // colour properties on the colour page
    std::vector<std::string> fontProps;  // font properties on the font page
};

class CControlPropertySheet : public QDialog {
public:
    CControlPropertySheet(plat::automation::Object* control, const SheetSpec& spec, QWidget* parent = nullptr);

    QStringList PageTitles() const;
    // The field of a control ID on the General page (tests fill it).
    QWidget* Field(int id) const;
    void SetFieldText(int id, const QString& text);
    // Validates every field and writes them to the control. false: a value
    // was out of range (the range message was shown) and nothing changed.
    bool Apply();

    void accept() override;

private:
    void Load();
    plat::automation::Object* m_control;
    SheetSpec m_spec;
    QTabWidget* m_tabs;
    std::map<int, QWidget*> m_fields;
    std::map<std::string, unsigned> m_colors;
    std::map<std::string, QWidget*> m_colorButtons;
    std::map<std::string, QWidget*> m_fontFields;
};

} // namespace ctl
