#pragma once

#include <QStringList>
#include <QWidget>

#include <memory>

class CPDF_Dictionary;
struct sys_font_list_t;

class PDFActionList;
struct dest_t;

// The link-destination picker: shown without blocking while the user moves the view to the
// target; it reports 0 for Cancel or a closed window, 1 for "Set Link" and 2 for "Custom".
class LinkPicker : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Whether the destination keeps the view's zoom.
    virtual bool IsCurrentZoom() const { return false; }

signals:
    void CloseSetLinkDlg(const int& result);
};

// The one place where the Object Inspector gets the dialogs and embedded panels of other
// subsystems (the text-annotation inspector, the measurement panel, and later the action,
// script and icon editors and the link-destination picker). The default maker builds empty
// stand-in widgets; the program installs its own when those dialogs exist, and tests install one
// that answers them.
class InspectorDialogs {
public:
    virtual ~InspectorDialogs() = default;

    // Body of the rich-text section.
    virtual QWidget* CreateTextInspector(QWidget* parent);
    // Body of the measurement settings page.
    virtual QWidget* CreateMeasurePanel(QWidget* parent);

    // Hands the installed fonts to the rich-text section, which keeps the pointer.
    virtual void SetTextInspectorFonts(QWidget* panel, const QList<sys_font_list_t>* fonts);
    // Tells the measurement panel which measuring tool it serves.
    virtual void SetMeasurementType(QWidget* panel, int kind);

    // The script editor: shows `script` with the function name hidden and, when the user accepts,
    // puts the new text into it and answers true. Without an editor nothing is accepted.
    virtual bool EditScript(QString& script);

    // The small action editor (go-to, launch, web address, named action) and the full one (the
    // other kinds): they edit action `index` of the list and answer true when accepted. Without
    // editors nothing is accepted.
    virtual bool EditActionSmall(QWidget* parent, PDFActionList& list, int index, const dest_t& currentView,
                                 const QString& documentFolder);
    virtual bool EditActionFull(QWidget* parent, PDFActionList& list, int index, const QStringList& fieldNames);
    // The icon placement editor of a push button, loaded with `current` (none gives its
    // defaults): the new icon-fit dictionary when the user accepts, else none. Without an editor
    // nothing is accepted.
    virtual std::unique_ptr<CPDF_Dictionary> EditIconFit(const CPDF_Dictionary* current);
    // A new link-destination picker without parent; the caller owns it.
    virtual LinkPicker* CreateLinkPicker();

    // The maker in use; never null.
    static InspectorDialogs* Current();
    // Installs a maker (null restores the default). The caller keeps ownership.
    static void Install(InspectorDialogs* maker);
};
