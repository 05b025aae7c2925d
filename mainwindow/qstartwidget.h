#pragma once

#include <QList>
#include <QPixmap>
#include <QRect>
#include <QWidget>

#include "tabs/abstractstartpage.h"

class QStartWidget;

// A small hand-painted button of the start page, as a framed button or as a link.
class FlatButton : public QWidget {
    Q_OBJECT
public:
    FlatButton(QStartWidget* parent, double scale);

    void SetText(const QString& text) { text_ = text; update(); }
    QString Text() const { return text_; }
    void SetIcon(const QPixmap& icon) { icon_ = icon; update(); }
    void SetLinkStyle(bool link) { linkStyle_ = link; }
    void SetDark(bool dark) { dark_ = dark; update(); }

signals:
    void Click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int iconSize_ = 24;
    bool linkStyle_ = false;
    bool pressed_ = false;
    bool hovered_ = false;
    double scale_;
    bool dark_ = false;
    QPixmap icon_;
    QString text_;
};

// One file row of the start page.
struct StartPageRow {
    QRect iconRect, textRect, hoverRect;
    QString path, fileName;
    QString displayPath, displayName;
    QRect iconsArea, pinRect, removeRect;
    int listIndex = 0;
    int rowNumber = 0;
    int pinned = 0;
};

// The page shown while no document is open: create entries on the left, pinned and recent
// files on the right. It edits its own copies of the two lists and writes them back.
class QStartWidget : public AbstractStartPage {
    Q_OBJECT
public:
    explicit QStartWidget(QWidget* parent);
    ~QStartWidget() override;

    void SetLists(const QList<DocumentViewState>& recent, const QList<DocumentViewState>& pinned) override;
    void ApplyTheme(bool dark) override;

    double Scale() const { return scale_; }
    const QList<DocumentViewState>& RecentList() const { return recent_; }
    const QList<DocumentViewState>& PinnedList() const { return pinned_; }
    const QList<StartPageRow>& RecentRows() const { return recentRows_; }
    const QList<StartPageRow>& PinnedRows() const { return pinnedRows_; }
    FlatButton* ButtonByText(const QString& englishText) const;
    // The row number under a point, or -1.
    int HitTest(const QPoint& point) const;
    // Acts on a click at the point inside the row (pin, unpin, remove or open).
    void ClickRow(int rowNumber, const QPoint& point);

    // Shortens a text until it is narrower than 500 pixels in the rectangle.
    static QString ElideToWidth(const QString& text, const QFontMetrics& metrics, const QRect& rect);

public slots:
    void newFile() { emit NewFile(); }
    void newFromFiles() { emit NewFromFiles(); }
    void newFromScanner() { emit NewFromScanner(); }
    void openFileDialog() { emit OpenFileDialog(); }
    void openSettingsDialog() { emit OpenSettingsDialog(); }
    void openHelp() { emit OpenHelp(); }
    void MenuClear_triggered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void Relayout();
    void LayoutRow(StartPageRow& row, int y);
    void PaintRow(QPainter& painter, const StartPageRow& row);
    void Retranslate();
    const StartPageRow* RowByNumber(int rowNumber) const;

    double scale_ = 1.0;
    bool dark_ = false;
    QList<DocumentViewState> recent_;
    QList<DocumentViewState> pinned_;
    QPixmap rowIcon_;
    int iconPack_ = 0;
    bool overPin_ = false;
    bool overRemove_ = false;
    int recentMax_ = 30;
    int pinnedMax_ = 10;
    int rowFontSize_ = 9;
    int headingFontSize_ = 10;
    QList<StartPageRow> recentRows_;
    QList<StartPageRow> pinnedRows_;
    QPixmap pinnedHover_, unpinnedHover_, pinnedIcon_, unpinnedIcon_, removeHover_, removeIcon_;
    int hoveredRow_ = -1;
    FlatButton* emptyRecent_ = nullptr;
    FlatButton* fromScanner_ = nullptr;
    FlatButton* fromFiles_ = nullptr;
    FlatButton* openDocument_ = nullptr;
    FlatButton* blankPdf_ = nullptr;
    FlatButton* settings_ = nullptr;
    FlatButton* userGuide_ = nullptr;
    int textWidth_ = 800;
};
