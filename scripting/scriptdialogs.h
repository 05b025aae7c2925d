// The script editor and the two document script dialogs: the document-level scripts of the
// JavaScript name tree and the scripts of the five document triggers.
#pragma once

#include <QDialog>
#include <QStringList>

class CPDF_Document;
class JSEdit;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;

class JavaScriptEditDialog : public QDialog {
    Q_OBJECT
public:
    explicit JavaScriptEditDialog(QWidget* parent = nullptr);
    void SetFunctionName(const QString& name);
    QString GetFunctionName() const;
    void SetScript(const QString& script);
    QString GetScript() const;
    void SetFunctionNameVisible(bool visible);
    JSEdit* Editor() const { return edit_; }

    // Opens the editor for one script; true and the new text when the user pressed OK.
    static bool Edit(QWidget* parent, QString* script, QString* name = nullptr);

private:
    QGroupBox* nameGroup_;
    QLineEdit* name_;
    JSEdit* edit_;
};

class JavaScriptDocumentDlg : public QDialog {
    Q_OBJECT
public:
    explicit JavaScriptDocumentDlg(QWidget* parent = nullptr);
    void SetDocument(CPDF_Document* document);
    QString NewScriptName() const;
    QStringList Names() const { return names_; }

public slots:
    void pb_ok();
    void itemDoubleClicked(QListWidgetItem* item);
    void pushButton_add();
    void pushButton_edit();
    void pushButton_delete();

private:
    void WriteScripts();
    QListWidget* list_;
    CPDF_Document* document_ = nullptr;
    bool changed_ = false;
    QStringList names_;
    QStringList scripts_;
    // Per row: the value the name tree held (0 for a row the user added or edited), kept as it
    // was when the user did not touch it.
    QList<unsigned> keptObjNums_;
};

class ActionDocummentDlg : public QDialog {
    Q_OBJECT
public:
    explicit ActionDocummentDlg(QWidget* parent = nullptr);
    void SetDocument(CPDF_Document* document);
    QString Text(int row) const { return texts_[row]; }

public slots:
    void pb_ok();
    void itemSelectionChanged();
    void itemDoubleClicked(QListWidgetItem* item);
    void pushButton_edit();

private:
    void WriteActions();
    QListWidget* list_;
    QPlainTextEdit* preview_;
    CPDF_Document* document_ = nullptr;
    bool changed_ = false;
    QString texts_[5];
    bool edited_[5] = {false, false, false, false, false};
};
