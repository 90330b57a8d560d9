/*
 * Lays out form rows by handing out row numbers from its own counter and placing label, widgets
 * and arrow in fixed columns. Columns 1 and 3 share the spare width, one per file, and column 2
 * holds the arrow. Labels are collected as rows are added, so alignLabelColumns can measure them
 * across several grids afterwards. The static list helpers keep no state in the grid.
 */
#include "formgrid.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QWidget>

#include "theme.h"

namespace {

constexpr int kRowHeight = 32;

}  // namespace

FormGrid::FormGrid(QWidget* parent) : QGridLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setHorizontalSpacing(8);
    setVerticalSpacing(8);
    setColumnStretch(1, 1);
    setColumnStretch(3, 1);
    setColumnMinimumWidth(2, 24);
}

QLabel* FormGrid::addLabel(int row, const QString& text) {
    // An empty text adds no label, so callers must cope with null, as nameFor does.
    if (text.isEmpty()) return nullptr;
    auto* label = new QLabel(text);
    label->setMinimumHeight(kRowHeight);
    // At the top of its row: beside a tall block (a currency block) the label stays level
    // with the block's first line, which is as high as the label.
    addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignTop);
    labels_ << label;
    return label;
}

// A widget without an accessible name is named after its row, and its label points at it
// so that the label's mnemonic and a screen reader both reach it.
void FormGrid::nameFor(QWidget* widget, QLabel* label, const QString& name) {
    if (qobject_cast<QCheckBox*>(widget)) widget->setMinimumHeight(kRowHeight);
    if (widget->accessibleName().isEmpty() && !name.isEmpty()) widget->setAccessibleName(name);
    if (label && widget->focusPolicy() != Qt::NoFocus) label->setBuddy(widget);
}

int FormGrid::addRow(const QString& label, QWidget* widget, int span, Qt::Alignment alignment) {
    const int row = rows_++;
    QLabel* rowLabel = addLabel(row, label);
    nameFor(widget, rowLabel, label);
    addWidget(widget, row, 1, 1, span, alignment);
    return row;
}

int FormGrid::addPair(const QString& label, QWidget* first, QWidget* second) {
    const int row = rows_++;
    QLabel* rowLabel = addLabel(row, label);
    nameFor(first, rowLabel, label.isEmpty() ? QString() : tr("%1, first file").arg(label));
    // A label has one buddy, which is the first widget; the second gets only a name. With the
    // label "Date" the two are called "Date, first file" and "Date, second file".
    nameFor(second, nullptr, label.isEmpty() ? QString() : tr("%1, second file").arg(label));
    auto* arrow = new QLabel;
    arrow->setPixmap(
        theme::pixmap(QStringLiteral("arrow-left-right"), theme::color(theme::Muted), 16, 1.8));
    arrow->setFixedSize(24, kRowHeight);
    arrow->setAlignment(Qt::AlignCenter);
    arrow->setAccessibleName(tr("lines up with"));
    addWidget(first, row, 1, Qt::AlignTop);
    addWidget(arrow, row, 2, Qt::AlignTop);
    addWidget(second, row, 3, Qt::AlignTop);
    return row;
}

// Only reserves the row number; the caller places the widgets there itself.
int FormGrid::addFreeRow() {
    return rows_++;
}

// Call this once the rows exist, since labels added later are not measured. With widest labels of
// 90 and 120 in two grids, both get a column of 136.
void FormGrid::alignLabelColumns(const QList<FormGrid*>& grids) {
    int widest = 0;
    for (FormGrid* grid : grids)
        for (QLabel* label : grid->labels_) widest = qMax(widest, label->sizeHint().width());
    for (FormGrid* grid : grids) {
        grid->setColumnMinimumWidth(0, widest + 16);
        grid->setColumnMinimumWidth(2, 24);
    }
}

void FormGrid::fillColumns(QComboBox* list, const QStringList& columns, bool withNone) {
    list->clear();
    if (withNone) list->addItem(tr("(none)"));
    // The name is stored as data too, which "(none)" lacks; chosenColumn reads the data, so that
    // entry comes back as an empty string.
    for (const QString& column : columns) list->addItem(column, column);
    list->setCurrentIndex(list->count() > 0 ? 0 : -1);
}

QString FormGrid::chosenColumn(const QComboBox* list) {
    return list->currentIndex() < 0 ? QString() : list->currentData().toString();
}

void FormGrid::selectText(QComboBox* list, const QString& text) {
    const int index = list->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) list->setCurrentIndex(index);
}
