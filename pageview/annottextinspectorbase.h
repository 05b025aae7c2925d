// The text property panel as the page view's editors see it: the character and box format of
// text annotations and of rich page text. The panel itself belongs to the annotation tools (a
// higher layer); the page view and its editors only hold this base, connect to its change
// signals and read or set its values.
//
// Setters put one value into the panel without emitting any change signal; the same change made
// by the user emits exactly one signal. The two arrow setters are the exception: they emit
// arrowSizeChange or arrowStyleChange when the value changes.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <memory>

#include "shapes/calloutarrow.h"

class AnnotTextInspectorBase : public QWidget {
    Q_OBJECT
public:
    explicit AnnotTextInspectorBase(QWidget* parent = nullptr) : QWidget(parent) {}
    ~AnnotTextInspectorBase() override = default;

    // ---- modes ----------------------------------------------------------------------------------
    // Callout mode shows the arrow controls; the defaults are read and written in group "callout".
    virtual void SetCallout(bool on) = 0;
    virtual bool IsCallout() const = 0;
    // Page-text mode (rich page text): text background, underline and strikethrough shown; border,
    // move grip and arrow controls hidden. Off: the annotation controls.
    virtual void SetPageTextMode(bool on) = 0;
    virtual bool IsPageTextMode() const = 0;
    // Set while a free-text editor is attached; the Object Inspector then leaves the text group
    // as it is when it refreshes from the selection.
    void SetAttached(bool on) { attached_ = on; }
    bool IsAttached() const { return attached_; }

    // ---- setters (no change signal) -------------------------------------------------------------
    virtual void SetAlignment(bool left, bool centre, bool right) = 0;
    virtual void SetTextColor(const QColor& colour) = 0;
    virtual void SetTextBackColor(const QColor& colour) = 0;
    virtual void SetFillColor(const QColor& colour) = 0;
    virtual void SetLineColor(const QColor& colour) = 0;
    virtual void SetFont(const QFont& font) = 0;
    virtual void SetFontSize(double points) = 0;
    virtual void SetBold(bool on) = 0;
    virtual void SetItalic(bool on) = 0;
    virtual void SetUnderline(bool on) = 0;
    virtual void SetStrikethrough(bool on) = 0;
    // Ignored unless 0 <= index < the number of styles (0 solid, 1 dashed).
    virtual void SetBorderStyle(int index) = 0;
    virtual void SetBorderWidth(int width) = 0;
    // These two emit their change signal when the value changes.
    virtual void SetArrowSize(int size) = 0;
    virtual void SetArrowStyle(int index) = 0;

    // ---- getters ---------------------------------------------------------------------------------
    // 0 left, 1 centre, 2 right, -1 none checked.
    virtual int GetTextAlignment() const = 0;
    virtual int GetArrowSize() const = 0;
    // A new painter of the chosen line ending.
    virtual std::shared_ptr<CalloutArrow> GetArrowStyle() const = 0;
    virtual bool IsBold() const = 0;
    virtual bool IsItalic() const = 0;
    virtual QColor GetTextColor() const = 0;
    virtual QColor GetFillColor() const = 0;
    virtual QColor GetLineColor() const = 0;
    virtual QString GetFontFamily() const = 0;
    virtual double GetFontSize() const = 0;
    virtual int GetBorderStyle() const = 0;
    virtual int GetBorderWidth() const = 0;
    virtual bool IsShowMoveGrip() const = 0;

signals:
    void textFamilyChange(QString f);
    void textSizeChange(double p);
    void lineSizeChange(double p);
    void textBoldChange(bool on);
    void textItalicChange(bool on);
    void textUnderlineChange(bool on);
    void textStrikethroughChange(bool on);
    void textColorChange(QColor color);
    void textColorBackChange(QColor color);
    void fillColorChange(QColor color);
    void lineColorChange(QColor color);
    // 0 left, 1 centre, 2 right.
    void textAlignChange(int i);
    void lineStyleChange(int styleIndex);
    void arrowStyleChange(std::shared_ptr<CalloutArrow> p_arrow);
    void arrowSizeChange(int size);
    // 0 unchecked, 2 checked (a check box state).
    void moveGripChange(int state);

private:
    bool attached_ = false;

    // ---- redaction and overrides ----
public:
    // Loads the stored defaults of new free-text comments into the panel (those of new callouts
    // in callout mode); an editor that attaches the panel takes them for a new comment.
    virtual void LoadDefaults() = 0;
};
