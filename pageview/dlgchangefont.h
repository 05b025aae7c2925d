// The dialog offered while editing text whose font lacks typed characters: shows the current
// font, picks an installed one and keeps the two text-editing font options.
#pragma once

#include <QDialog>

#include "app/fonts/sysfontlist.h"

class CPDF_Font;
class QCheckBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QtFontComboBox;

class DlgChangeFont : public QDialog {
    Q_OBJECT
public:
    explicit DlgChangeFont(QWidget* parent = nullptr);
    ~DlgChangeFont() override;

    void FillFonts(const QList<sys_font_list_t>* fontList);
    // Selects the entry of the font's descriptor name, else the entry of the font file.
    void SelectFont(CPDF_Font* font, const QString& fontPath);
    void SetCurrentFontText(const QString& text);
    sys_font_list_t GetSelectedFont() const { return chosenFont; }
    // Writes both options when either differs from what was read at construction.
    bool SaveOptions();

    QtFontComboBox* FontCombo() const { return fontCombo; }
    QGroupBox* ChangeFontBox() const { return checkBoxChangeFont; }
    QCheckBox* ExactMatchBox() const { return checkBoxChangeFontExact; }
    QDialogButtonBox* ButtonBox() const { return buttonBox; }

public slots:
    void FontFamilyChange(const QString& text = QString());

private:
    QLabel* labelInfo = nullptr;
    QLabel* labelCurrentFont = nullptr;
    QGroupBox* checkBoxChangeFont = nullptr;
    QCheckBox* checkBoxChangeFontExact = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
    QtFontComboBox* fontCombo = nullptr;
    sys_font_list_t chosenFont;
    bool initialChangeFont = true;
    bool initialExactMatch = false;
};
