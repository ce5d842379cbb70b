// Dialog 186: a reflectance curve typed or pasted by hand on 400 to 700 nm
// by 10 or 20 nm. The measuring page adds it as a reading.
#pragma once

#include "chroma/ovChroma.h"
#include "platform/wintypes.h"
#include "tessora/measure/ui/SpectrePaste.h"

#include <QDialog>

#include <array>
#include <string>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QGroupBox;
class QLabel;

class CManualSpectreDlg : public QDialog {
public:
    explicit CManualSpectreDlg(QWidget* parent = nullptr);
    // Through the prompt seam; IDOK or IDCANCEL.
    int DoModal();

    // Given before the run: filled on OK and its step kept. Otherwise made on
    // OK. The caller owns it in every case.
    SPECTRE* m_pSpectre = nullptr;

    void OnInitDialog();
    void On10nm();
    void On20nm();
    // The clipboard's text into the fields.
    void OnPaste();
    // `text` as if pasted.
    void PasteText(const std::string& text);
    // Fields into the spectre; FALSE when none could be made.
    BOOL OnOK();

    QLineEdit* Field(int nm) const { return m_pFields[size_t((nm - 400) / 10)]; }
    QRadioButton* Radio(int step) const { return step == 20 ? m_p20 : m_p10; }

protected:
    void accept() override;

private:
    void SetOddFields(bool enabled);
    int GivenStep() const { return m_pSpectre ? m_pSpectre->step : 0; }

    std::array<QLineEdit*, manualspectre::kFields> m_pFields{};
    QRadioButton *m_p10 = nullptr, *m_p20 = nullptr;
    QGroupBox *m_pStepBox = nullptr, *m_pValuesBox = nullptr;
    QPushButton *m_pPaste = nullptr, *m_pOk = nullptr, *m_pCancel = nullptr;
};
