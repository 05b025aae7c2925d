// The initials picker: every file of the user's initials folder as a preview button; a click
// hands the file on for placing. PlaceInitialsDlg makes new initials by typing, drawing or from
// an image, each a one-page PDF file in that folder.
#pragma once

#include <QDialog>
#include <QList>
#include <QPainterPath>
#include <QWidget>

#include "annotations/menupicker.h"

#include "app/fonts/sysfontlist.h"

class CLabel;
class FontSizeSpinBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QStampButton;
class QTextEdit;
class QtColorComboBox;

class InitialsDlg : public MenuPicker {
    Q_OBJECT
public:
    explicit InitialsDlg(QWidget* parent = nullptr);
    // Rebuilds the buttons from the initials folder.
    void ReloadInitials();
    const QList<QStampButton*>& Buttons() const { return buttons_; }

signals:
    void releasedInitialButton(const QString& fileName, const QPixmap& pixmap);

public slots:
    void ReleasedInitialButton(const QString& fileName, const QPixmap& pixmap);

private:
    void ScanInitialsFolder(const QString& folder, int depth, int& slot);

    QGridLayout* grid_ = nullptr;
    QString folder_;
    QList<QStampButton*> buttons_;
};

// The drawing area of the initials creator.
class WidgetDraw : public QWidget {
    Q_OBJECT
public:
    explicit WidgetDraw(QWidget* parent = nullptr);
    QPainterPath Drawing() const { return drawing_; }
    void Clear();
    void SetPen(const QColor& colour, double width);
    double PenWidth() const { return width_; }
    QColor PenColor() const { return colour_; }
    // Whether the drawing holds a stroke (a lone move does not count).
    bool HasStroke() const;

signals:
    void DrawActivated(bool on);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPainterPath drawing_;
    bool drawing = false;
    double width_ = 1.5;
    QColor colour_ = Qt::black;
};

class PlaceInitialsDlg : public QDialog {
    Q_OBJECT
public:
    PlaceInitialsDlg(QWidget* parent, const QList<sys_font_list_t>* fonts);

    // The path a new initials file of the kind ("type", "draw", "image") is written to: the
    // first free name, numbered on past 99.
    QString MakeInitialsFileName(const QString& word);
    QString SavedPath() const { return saved_; }
    int StyleCount() const { return styles_.size(); }
    QString ChosenImage() const { return imagePath_; }
    // Takes the image as if chosen in the image chooser; false when it does not load.
    bool ChooseImage(const QString& path);

    // The three ways of writing; true when the file was written (the dialog is accepted).
    bool SaveTypedInitials();
    bool SaveDrawnInitials();
    bool SaveImageInitials();

public slots:
    void comboBox_type(int index);
    void textChanged(const QString& text);
    void currentFontChanged(const QFont& font);
    void spinBox_font_size(double value);
    void currentIndexChangedColor(int);
    void pushButton_style();
    void pushButton_custom();
    void currentIndexChangedPathColor(int);
    void doubleSpinBox_width(double width);
    void slot_label_clear();
    void DrawActivated(bool on);
    void toolButton_browse();
    void pushButton_ok(bool);

private:
    void LoadInitialsStyles();
    void UpdateReview();
    void UpdateOk();
    bool Written(bool ok, const QString& path);

    const QList<sys_font_list_t>* fonts_;
    QList<QFont> styles_;
    QComboBox* type_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QStackedWidget* stylePages_ = nullptr;
    QLineEdit* initials_ = nullptr;
    QTextEdit* review_ = nullptr;
    QFontComboBox* font_ = nullptr;
    FontSizeSpinBox* size_ = nullptr;
    QtColorComboBox* textColor_ = nullptr;
    QtColorComboBox* drawColor_ = nullptr;
    QDoubleSpinBox* width_ = nullptr;
    QLabel* styleLabel_ = nullptr;
    QLabel* image_ = nullptr;
    CLabel* clear_ = nullptr;
    QPushButton* ok_ = nullptr;
    WidgetDraw* draw_ = nullptr;
    QString imagePath_;
    QString folder_;
    QString saved_;
    int style_ = -1;
};
