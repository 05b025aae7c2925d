// Help ▸ About: the product, the build line, the libraries the program uses with their versions
// and licences, and the licence statement.
#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QWidget;

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    AboutDialog(QWidget* parent, bool darkStyle);
    ~AboutDialog() override;

    void FillNotices();
    void FillInfo(const QString& language);

    // One line per library: its name, the version it reports (when it can) and its licence.
    static QStringList LibraryLines();
    // The libraries' names as the notices list them.
    static QStringList LibraryNames();

    QComboBox* Selector() const { return selector_; }
    QStackedWidget* Pages() const { return stack_; }
    QPlainTextEdit* Notices() const { return notices_; }
    QPlainTextEdit* Agreement() const { return agreement_; }
    QPlainTextEdit* AgreementRu() const { return agreementRu_; }
    QLabel* Icon() const { return icon_; }
    QWidget* IconColumn() const { return iconColumn_; }
    QLabel* RightsLine() const { return corp_; }
    QLabel* Link() const { return link_; }
    QLineEdit* BuildLine() const { return build_; }

public slots:
    void comboBox_info(int index);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Retranslate();

    QWidget* iconColumn_ = nullptr;
    QLabel* icon_ = nullptr;
    QComboBox* selector_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QLineEdit* build_ = nullptr;
    QPlainTextEdit* notices_ = nullptr;
    QPlainTextEdit* agreement_ = nullptr;
    QPlainTextEdit* agreementRu_ = nullptr;
    QLabel* link_ = nullptr;
    QLabel* corp_ = nullptr;
    QLabel* title_ = nullptr;
    QPushButton* ok_ = nullptr;
    class QTabWidget* tabs_ = nullptr;
};
