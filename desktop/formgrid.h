// The grid every part of the reconcile form is laid out in: a row label in column 0 and
// either one widget or a pair of widgets, one per file, with the "lines up with" arrow
// between them. All grids of one form share the width of their label column.
#pragma once

#include <QGridLayout>
#include <QList>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QWidget;

class FormGrid : public QGridLayout {
    Q_OBJECT
  public:
    explicit FormGrid(QWidget* parent = nullptr);

    // A row of one widget in column 1 spanning `span` columns; an empty label leaves
    // column 0 blank. Returns the row.
    int addRow(const QString& label, QWidget* widget, int span = 3,
               Qt::Alignment alignment = Qt::Alignment());
    // A row of the first file's widget, the arrow, and the second file's widget.
    int addPair(const QString& label, QWidget* first, QWidget* second);
    // A label-less row holding widgets at given columns.
    int addFreeRow();

    const QList<QLabel*>& rowLabels() const { return labels_; }
    // A column list: "(none)" first when `withNone`, then the columns, each carrying its
    // name as data; the first entry is selected.
    static void fillColumns(QComboBox* list, const QStringList& columns, bool withNone);
    // The selected column's name; empty for "(none)" or an empty list.
    static QString chosenColumn(const QComboBox* list);
    // Selects the entry shown as exactly `text`; anything else leaves the list as it is.
    static void selectText(QComboBox* list, const QString& text);

    // Column 0 of every grid as wide as the widest label of them all, plus 16.
    static void alignLabelColumns(const QList<FormGrid*>& grids);

  private:
    QLabel* addLabel(int row, const QString& text);
    static void nameFor(QWidget* widget, QLabel* label, const QString& name);
    QList<QLabel*> labels_;
    int rows_ = 0;  // QGridLayout counts an empty grid as one row
};
