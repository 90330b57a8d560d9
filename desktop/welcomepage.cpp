#include "welcomepage.h"

#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

#include "theme.h"

WelcomePage::WelcomePage(QWidget* parent) : QWidget(parent) {
    QVBoxLayout* column = theme::pageScaffold(this, tr("New review"),
                                              tr("Compare a reference file with a file to check "
                                                 "against it. Everything stays on this computer."));
    QVBoxLayout* files = theme::pageSection(this, column, tr("FILES"));
    leftLabel_ = new QLabel(tr("Reference file: none chosen yet"), this);
    rightLabel_ = new QLabel(tr("File to check: none chosen yet"), this);
    for (QLabel* label : {leftLabel_, rightLabel_}) {
        label->setObjectName(QStringLiteral("muted"));
        label->setWordWrap(true);
        files->addWidget(label);
    }
    auto* hint = new QLabel(tr("Or drop both files anywhere on this window"), this);
    hint->setObjectName(QStringLiteral("muted"));
    column->addWidget(hint);
    column->addStretch(1);
}

void WelcomePage::setReviewFiles(const QString& left, const QString& right) {
    left_ = left;
    right_ = right;
    leftLabel_->setText(left.isEmpty()
                            ? tr("Reference file: none chosen yet")
                            : tr("Reference file: %1").arg(QDir::toNativeSeparators(left)));
    rightLabel_->setText(right.isEmpty()
                             ? tr("File to check: none chosen yet")
                             : tr("File to check: %1").arg(QDir::toNativeSeparators(right)));
}
