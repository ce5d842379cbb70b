// The machines of MACHINES.INI as a tree: colorant groups and their
// machines, the first of each group its default. Add and edit go through
// the wizard; moves reorder the machine table at once; Save writes the
// file whole in tree order.
#pragma once

#include "tessadmin/KitForm.h"

#include <QIcon>

#include <map>
#include <vector>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class frmDispenser : public KitForm {
public:
    frmDispenser();
    void FormLoad() override;

    void FillTree();
    void SetNodeImages();
    void UpdateButtons();
    bool SaveMachines();
    bool RunWizard(bool edit);
    void Delete();
    enum class Move { Up, Down, Default };
    void MoveMachine(Move how);

    // The machine order (0-based) in tree order: the order of the file.
    std::vector<int> TreeOrder() const;
    QTreeWidgetItem* NodeOfKey(const QString& key) const;
    static QString Key(const QTreeWidgetItem* node);
    static QString Tag(const QTreeWidgetItem* node);

    bool Modified = false;
    bool AskOnClose = true;

    QTreeWidget* treDispenser;
    std::map<QString, QIcon> ilsImages;
    QPushButton *cmdAdd, *cmdEdit, *cmdDelete, *cmdUp, *cmdDown, *cmdSetDefault, *cmdSave, *cmdGoBack;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void AddImage(const QString& key, const QImage& picture);
};
