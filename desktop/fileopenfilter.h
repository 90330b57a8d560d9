// Files the operating system asks the application to open.
#pragma once

#include <QObject>

class MainWindow;

// Installed on the application: a file-open event goes to the main window's open-a-file
// operation and counts as handled, also one without a path; other events pass on.
class FileOpenFilter : public QObject {
    Q_OBJECT
  public:
    FileOpenFilter(MainWindow* window, QObject* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    MainWindow* window_;
};
