// The product and colorant list pages: the records of one data file as a
// tree by colorant group, with add, edit, delete, moves and a save that
// keeps a numbered backup. One base, two record kinds (frmProd, frmColbase).
//
// Moves reorder the list itself, so they survive a refill of the tree; a
// record whose group has no node is written after the grouped ones; a group
// changed in the editor moves the record's node at once. A save writes a
// complete new file before it replaces the old one: a failure keeps the
// file, the page and its changes.
#pragma once

#include "tessadmin/Installation.h"
#include "tessadmin/KitForm.h"
#include "tessadmin/RecordEditor.h"
#include "tessadmin/TessoraColbase.h"
#include "tessadmin/TessoraProd.h"

#include <QIcon>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QCloseEvent;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class DataListPage : public KitForm {
public:
    DataListPage(const char* name, const char* treeName);
    void FormLoad() override;

    void FillTree();
    void SetNodeImages();
    void RefreshButtons();
    // True when the file was written.
    bool SaveFile();
    void Add();
    void Edit();
    void Delete();
    void MoveNode(bool up);
    // The editor stored record `slot` and closed: its node shows the record
    // under its group now.
    void UpdateData(int slot);
    // The editor closed on a record never stored with a code: empty records go.
    void CompactRecords();
    // What the editor of `slot` calls when it closes.
    RecordEditorClosed ClosedHandler(int slot);

    // The slot of a record node ("P3" gives 3), -1 for a group node or none.
    int SlotOf(const QTreeWidgetItem* node) const;
    QTreeWidgetItem* NodeOfSlot(int slot) const;
    // Slots in the order the file is written: by group node, then the rest.
    std::vector<int> WriteOrder() const;

    bool Modified = false;
    QTreeWidget* tree;
    std::map<QString, QIcon> ilsImages;
    QPushButton *cmdAdd, *cmdEdit, *cmdDelete, *cmdUp, *cmdDown, *cmdSave, *cmdGoBack;

protected:
    void closeEvent(QCloseEvent* e) override;

    virtual int TitleText() const = 0;
    virtual char KeyLetter() const = 0;
    virtual const char* EditorClass() const = 0;
    virtual int Count() const = 0;
    virtual std::string Group(int slot) const = 0;
    virtual QString NodeText(int slot) const = 0;
    virtual bool IsEmptyRecord(int slot) const = 0;
    virtual void SetEmptyRecord(int slot) = 0;
    virtual void AppendEmptyRecord() = 0;
    virtual void SwapRecords(int a, int b) = 0;
    virtual void Compact() = 0;
    virtual int Reload() = 0;
    virtual std::string Line(int slot) const = 0;
    virtual const std::string& Header() const = 0;
    virtual std::string File() const = 0;
    // Hands the record of `slot` to a freshly loaded editor.
    virtual void GiveToEditor(KitForm* editor, int slot) = 0;
};

// A list page over the records of one array (kitdata::Products,
// kitdata::Colorants): what does not depend on the kind of record.
template <class Record> class RecordListPage : public DataListPage {
public:
    RecordListPage(const char* name, const char* treeName, std::vector<Record>& records)
        : DataListPage(name, treeName), m_records(records)
    {
    }

protected:
    int Count() const override { return int(m_records.size()); }
    bool IsEmptyRecord(int slot) const override { return m_records[size_t(slot)].IsEmpty(); }
    void SetEmptyRecord(int slot) override { m_records[size_t(slot)].SetEmpty(); }
    void AppendEmptyRecord() override { m_records.emplace_back(); }
    void SwapRecords(int a, int b) override { std::swap(m_records[size_t(a)], m_records[size_t(b)]); }
    void Compact() override { CompactArray(m_records); }
    std::string Line(int slot) const override { return m_records[size_t(slot)].WriteToLine(); }

    std::vector<Record>& m_records;
};

class frmProd : public RecordListPage<TessoraProd> {
public:
    frmProd();

protected:
    int TitleText() const override { return 100; }
    char KeyLetter() const override { return 'P'; }
    const char* EditorClass() const override { return "frmProdProp"; }
    std::string Group(int slot) const override;
    QString NodeText(int slot) const override;
    int Reload() override;
    const std::string& Header() const override;
    std::string File() const override;
    void GiveToEditor(KitForm* editor, int slot) override;
};

class frmColbase : public RecordListPage<TessoraColbase> {
public:
    frmColbase();

protected:
    int TitleText() const override { return 103; }
    char KeyLetter() const override { return 'C'; }
    const char* EditorClass() const override { return "frmColbaseProp"; }
    std::string Group(int slot) const override;
    QString NodeText(int slot) const override;
    int Reload() override;
    const std::string& Header() const override;
    std::string File() const override;
    void GiveToEditor(KitForm* editor, int slot) override;
};
