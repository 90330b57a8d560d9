// The Reviews page: every earlier review, newest first, grouped by day, each card
// reopening its results folder.
#pragma once

#include <QString>

class MainWindow;
class QWidget;

namespace reviews {

// Opens a folder or file with the desktop's default application; says so when nothing did.
void openLocalPath(const QString& path, QWidget* parent);

}  // namespace reviews

QWidget* buildReviewsPage(MainWindow* window);
