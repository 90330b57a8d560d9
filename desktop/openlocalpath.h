// Opening a folder or a report with the computer's own applications, also under Windows
// Subsystem for Linux, where Linux has no desktop of its own to ask; and saving a copy of
// a report somewhere a person can send it from.
#pragma once

#include <QString>

class QWidget;

namespace engine {

// Whether this Linux runs under Windows Subsystem for Linux: WSL_DISTRO_NAME is set, or
// the kernel's version text names Microsoft.
bool runsUnderWsl();

// Opens `path` with the default application; when nothing opens it, says so in a box that
// offers the path to copy (and, for a file, to save a copy). False when nothing opened it.
bool openLocalPath(const QString& path, QWidget* parent);

// Asks where to save a copy of the report at `path` and writes it there whole or not at all.
void saveReportCopy(const QString& path, QWidget* parent);

// Copies the file at `from` to `to` through a save file, 1 MiB at a time; false with
// nothing left at `to` when it could not.
bool copyFileAtomically(const QString& from, const QString& to);

}  // namespace engine
