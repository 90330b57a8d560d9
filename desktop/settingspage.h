// The Settings page: appearance, language, the shared recipe library, results and cache,
// the engine's limits, deleting all data, and the version. Every change is stored at once.
#pragma once

#include <QWidget>

class MainWindow;
class QLabel;
class QPushButton;
class QSpinBox;

class SettingsPage : public QWidget {
    Q_OBJECT
  public:
    explicit SettingsPage(MainWindow* window);

  private:
    void buildAppearance(class QVBoxLayout* column);
    void buildLanguage(QVBoxLayout* column);
    void buildSharedLibrary(QVBoxLayout* column);
    void buildResults(QVBoxLayout* column);
    void buildLimits(QVBoxLayout* column);
    void buildYourData(QVBoxLayout* column);
    void refreshSharedLibrary();
    void refreshCacheNote(const QString& tail = {});
    void storeLimits();
    void confirmDeleteAll();

    MainWindow* window_;
    QLabel* libraryPath_ = nullptr;
    QPushButton* clearLibrary_ = nullptr;
    QLabel* cacheNote_ = nullptr;
    QSpinBox* memory_ = nullptr;
    QSpinBox* minutes_ = nullptr;
};

QWidget* buildSettingsPage(MainWindow* window);
// Starts a new copy of the application and closes the window; a warning when it can't.
void restartApplication(QWidget* window);
