// The panel on which the user sets how applied redactions look: the fill colour of covered
// areas and an optional overlay text (words, font, size or automatic size, colour, alignment,
// repetition). It reads and writes only the "Redacted_" settings; nothing is stored before
// SaveSettings.
#pragma once

#include <QList>
#include <QWidget>

#include "app/fonts/sysfontlist.h"

class FontSizeSpinBox;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QToolButton;
class QtColorComboBox;
class QtFontComboBox;

class RedactionDlg : public QWidget {
    Q_OBJECT
public:
    explicit RedactionDlg(QWidget* parent = nullptr);
    ~RedactionDlg() override;

    // Fills the font box with the installed fonts of the list, then loads the settings.
    void SetFontList(const QList<sys_font_list_t>* fonts);
    void LoadSettings();
    void SaveSettings();

    // Redaction Properties on its own: the panel in an OK/Cancel dialog; OK saves.
    static bool RunDialog(QWidget* parent, const QList<sys_font_list_t>* fonts);

public slots:
    void checkBox_autosize_font(bool on);
    void toolButton_align_left(bool on);
    void toolButton_align_center(bool on);
    void toolButton_align_right(bool on);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QToolButton* AlignButton(const char* name, const QString& icon);
    void KeepOnly(QToolButton* kept);

    QtColorComboBox* fillColor_ = nullptr;
    QtColorComboBox* textColor_ = nullptr;
    QtFontComboBox* font_ = nullptr;
    QGroupBox* overlay_ = nullptr;
    QGroupBox* codes_ = nullptr;
    FontSizeSpinBox* size_ = nullptr;
    QCheckBox* autoSize_ = nullptr;
    QCheckBox* repeat_ = nullptr;
    QLineEdit* text_ = nullptr;
    QToolButton* left_ = nullptr;
    QToolButton* center_ = nullptr;
    QToolButton* right_ = nullptr;
    bool updating_ = false;
};
