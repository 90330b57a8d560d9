// The start page, where a review begins. The review form itself comes later; until then
// the page shows its heading and the two files a person chose.
#pragma once

#include <QWidget>

class QLabel;

class WelcomePage : public QWidget {
    Q_OBJECT
  public:
    explicit WelcomePage(QWidget* parent = nullptr);
    void setReviewFiles(const QString& left, const QString& right);
    QString leftFile() const { return left_; }
    QString rightFile() const { return right_; }

  private:
    QString left_, right_;
    QLabel* leftLabel_ = nullptr;
    QLabel* rightLabel_ = nullptr;
};
