// One row of a pile, field by field beside the table: for a pair, the left and the right
// value of every key, compared column and other column under the two files' labels with
// the differing values marked; for a row found in one file only, its values and a
// sentence that the other file has no row with this ID. The results window builds the
// lines from the pile's model; the panel only shows them.
#pragma once

#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>

class QGridLayout;
class QLabel;
class QPushButton;

struct CompareLine {
    QString field;
    QString left;
    QString right;  // not shown with one header
    bool differs = false;
};

class ComparePanel : public QFrame {
    Q_OBJECT

  public:
    explicit ComparePanel(QWidget* parent = nullptr);

    // Replaces what is shown and shows the panel.
    void setContent(const QString& pile, const QString& title, const QString& reason,
                    const QStringList& headers, const QList<CompareLine>& lines);

  signals:
    // -1 from "Previous row", +1 from "Next row".
    void step(int delta);

  private:
    QPushButton* iconButton(const QString& text, const QString& icon, int delta);
    void clearBody();
    void drawIcon();

    QLabel* icon_;
    QLabel* title_;
    QLabel* reason_;
    QGridLayout* body_;
    QString pile_;
};
