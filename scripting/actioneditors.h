// The two action editors: the small one for go-to, launch, web address and named actions, the
// full one for scripts, form submission, show/hide and form reset. Each edits one action of an
// action list in place when the user presses OK; the caller saves the list.
#pragma once

#include <QDialog>
#include <QStringList>

#include "engine_ext/doc/dest.h"

class JSEdit;
class PDFActionList;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

class EditActionSmallForm : public QDialog {
    Q_OBJECT
public:
    explicit EditActionSmallForm(QWidget* parent = nullptr);
    void SetCurrentView(const dest_t& view) { view_ = view; }
    void SetAction(PDFActionList* list, int position, const QString& documentFolder);

public slots:
    void buttonBox_accepted();
    void comboBox_zoom_mode(int index);
    void pushButton_browse();

private:
    dest_t view_;
    PDFActionList* list_ = nullptr;
    int position_ = 0;
    QString folder_;
    QStackedWidget* stack_;
    QGroupBox* fileGroup_;
    QLabel* fileLabel_;
    QLineEdit* file_;
    QPushButton* browse_;
    QSpinBox* page_;
    QComboBox* zoomMode_;
    QSpinBox* zoom_;
    QSpinBox* left_;
    QSpinBox* top_;
};

class EditActionForm : public QDialog {
    Q_OBJECT
public:
    explicit EditActionForm(QWidget* parent = nullptr);
    void SetFieldNames(const QStringList& names) { fieldNames_ = names; }
    void SetAction(PDFActionList* list, int position);
    void SetURL(const QString& url);
    // The submit address from the method widgets.
    QString BuildURL() const;

public slots:
    void buttonBox_accepted();
    void comboBox_method(int index);
    void pushButton_browse();

private:
    QStringList CheckedNames(QListWidget* list) const;
    void FillCheckable(QListWidget* list, const QStringList& named);
    PDFActionList* list_ = nullptr;
    int position_ = 0;
    int originalFlags_ = 0;
    int originalFormat_ = 0;
    QStringList originalNames_;
    QStringList fieldNames_;
    bool hideListEdited_ = false;
    QStackedWidget* stack_;
    JSEdit* script_;
    QGroupBox* fieldsGroup_;
    QLabel* fieldsLabel_;
    QListWidget* fields_;
    QPushButton* selectAll_;
    QPushButton* deselectAll_;
    QRadioButton* hide_;
    QRadioButton* show_;
    QRadioButton* formats_[4];
    QListWidget* submitFields_;
    QComboBox* method_;
    QLineEdit* address_;
    QPushButton* browse_;
    QGroupBox* ftp_;
    QRadioButton* anonymous_;
    QRadioButton* needPassword_;
    QLineEdit* user_;
    QLineEdit* password_;
};
