// Bookmark Properties: a bookmark's title, style and colour, the page it goes to and its
// chain of actions. Title, style and chosen colour go into the caller's record at once; the
// actions are written when the user presses OK.
#pragma once

#include <QDialog>

#include <memory>

#include "engine_ext/doc/dest.h"

struct PDFBookmark;
class CPDF_Document;
class PDFActionList;
class QComboBox;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QtColorComboBox;

class BookmarksDialogProp : public QDialog {
    Q_OBJECT
public:
    explicit BookmarksDialogProp(QWidget* parent = nullptr);
    ~BookmarksDialogProp() override;
    // An existing bookmark: its actions come from its action object. A file chosen for a
    // launch action is written relative to `documentFolder` (the folder of the document's file).
    void SetBookmark(PDFBookmark* record, CPDF_Document* document, const dest_t& view,
                     const QString& documentFolder = QString());
    // A new bookmark: it starts with a go-to to the current view, its title selected.
    void SetNewBookmark(PDFBookmark* record, CPDF_Document* document, const dest_t& view,
                        const QString& documentFolder = QString());
    void UpdateActionList();
    PDFActionList* Actions() const { return actions_.get(); }

public slots:
    void lineEdit_Text();
    void comboBox_style(int index);
    void comboColor_activated(const QColor& color);
    void gb_toggled(bool on);
    void valueChangedPageNo();
    void pushButton_setPosition(bool = false);
    void pushButton_addAction(bool = false);
    void pushButton_action_edit(bool = false);
    void pushButton_action_delete(bool = false);
    void buttonBox_accepted();

private:
    bool EditAction(int position);
    PDFBookmark* record_ = nullptr;
    CPDF_Document* document_ = nullptr;
    std::unique_ptr<PDFActionList> actions_;
    dest_t view_;
    QString folder_;
    bool changed_ = false;
    bool updating_ = false;
    QPlainTextEdit* title_;
    QGroupBox* goTo_;
    QSpinBox* page_;
    QComboBox* style_;
    QtColorComboBox* color_;
    QTreeWidget* tree_;
    QComboBox* kind_;
    QPushButton* delete_;
    QPushButton* edit_;
};
