// The rarely needed options of the reconcile form, hidden under "More options": adding up
// repeated IDs, pairing leftovers by similar names, how each file writes dates and
// amounts, and currency conversion.
#pragma once

#include <QWidget>

class CurrencyBlock;
class FormGrid;
class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

class MorePanel : public QWidget {
    Q_OBJECT
  public:
    explicit MorePanel(QWidget* parent = nullptr);

    FormGrid* grid() const { return grid_; }
    // Index 0 is the first file, 1 the second.
    QCheckBox* sum[2] = {};
    QCheckBox* byName = nullptr;
    QComboBox* names[2] = {};
    QLabel* namesExample = nullptr;
    QSpinBox* threshold = nullptr;
    QComboBox* dayFirst[2] = {};
    QComboBox* decimal[2] = {};
    CurrencyBlock* fx[2] = {};

  signals:
    void changed();

  private:
    FormGrid* grid_ = nullptr;
};
