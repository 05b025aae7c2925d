#pragma once

#include <QDialog>

#include <memory>

class CPDF_Dictionary;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QSlider;

// The small picture of a button with its icon box, placed by two percentages counted from the
// left and from the top.
class IconPreview : public QWidget {
    Q_OBJECT
public:
    explicit IconPreview(QWidget* parent = nullptr);

    double Horizontal() const { return horizontal_; }
    double Vertical() const { return vertical_; }
    // Answers whether either value changed.
    bool SetPosition(double horizontal, double vertical);
    // The icon box in widget coordinates.
    QRect IconBox() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double horizontal_ = 50;
    double vertical_ = 50;
};

// Edits the icon-fit dictionary of a push button: when and how its icon is scaled and where it
// sits inside the button. The dialog touches no document: its caller loads a dictionary and
// takes a new one back.
class DlgIconPlacement : public QDialog {
    Q_OBJECT
public:
    explicit DlgIconPlacement(QWidget* parent = nullptr);
    ~DlgIconPlacement() override;

    // Loads an icon fit; absent entries (or no dictionary) keep the dialog's defaults.
    void SetIconFit(const CPDF_Dictionary* iconFit);
    // A new icon-fit dictionary built from the controls; the caller owns it.
    std::unique_ptr<CPDF_Dictionary> GetIconFit() const;

    IconPreview* Preview() const { return preview_; }

public slots:
    void ChangedSlider(int);
    void comboBox_scale(int);
    void comboBox_proportionally(int);
    void checkBox_fit(bool value);
    void buttonBox_reset(QAbstractButton* button);

private:
    void UpdateEnabledStates();

    QComboBox* scale_;
    QComboBox* proportionally_;
    QCheckBox* fit_;
    QWidget* positionPanel_;
    QSlider* horizontal_;
    QSlider* vertical_;
    QLabel* value_;
    QDialogButtonBox* buttons_;
    IconPreview* preview_;
};
