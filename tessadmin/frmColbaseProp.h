// The colorant editor: one record of the colorant list with its indicative
// colour as CIELAB, a swatch and a colour chooser ("ChooseColor" through the
// prompt seam: a dialog answer of kChosenColor | 0xBBGGRR picks that colour).
#pragma once

#include "tessadmin/KitForm.h"
#include "tessadmin/RecordEditor.h"

#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TessoraColbase;

class frmColbaseProp : public KitForm {
public:
    static constexpr int kChosenColor = 0x01000000;

    frmColbaseProp();
    void FormLoad() override;

    void SetColbase(int slot);
    bool SaveColbase();
    void UpdateSwatch();
    void ChooseColour();
    TessoraColbase* Colbase() const;
    uint32_t SwatchColor() const { return Swatch; }

    int Slot = -1;
    bool ColbaseSaved = false;
    uint32_t Swatch = 0;
    // Set by the list that opened the editor.
    RecordEditorClosed onClosed;

    QLabel *lblCode, *lblListCode, *lblDesc, *lblGroup, *lblWSpec, *lblL, *lbla, *lblb, *lblColor;
    QLineEdit *txtCode, *txtListCode, *txtDesc, *txtWSpec;
    QLineEdit* txtLab[3];
    QComboBox* cboGroup;
    QCheckBox* chkWhite;
    QGroupBox* fraColor;
    QPushButton *cmdColor, *cmdSave, *cmdGoBack;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    bool Refuse(int text, QWidget* focus);
};
