/*
 * Tests the type of every event that reaches the watched object before touching it; window_ is
 * borrowed and must outlive the filter.
 */
#include "fileopenfilter.h"

#include <QFileOpenEvent>

#include "mainwindow.h"

FileOpenFilter::FileOpenFilter(MainWindow* window, QObject* parent)
    : QObject(parent), window_(window) {}

bool FileOpenFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::FileOpen) return QObject::eventFilter(watched, event);
    const QString path = static_cast<QFileOpenEvent*>(event)->file();
    if (!path.isEmpty()) window_->openFile(path);
    return true;
}
