// The memory and time limits of the engine commands that read files: the defaults of
// this computer, the person's settings and the arguments and address-space limit that
// carry them to the engine.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace engine {

struct LimitSettings {
    qint64 memoryMb = 4096;
    double minutes = 60;
};

LimitSettings defaultLimits();
LimitSettings currentLimits();
// True, or false with the reason in `message`.
bool validateLimits(qint64 memoryMb, double minutes, QString* message);
bool saveLimits(const LimitSettings& limits, QString* message);
bool limitsStored();
// Removes the stored limits; true when the settings were written and nothing is left.
bool resetLimits();
QString limitsSettingsLocation();

// Whether a command gets limits at all (its first argument decides).
bool isLimitedCommand(const QStringList& args);
// "--max-memory-mb=…" and "--max-minutes=…", appended after the caller's arguments.
QStringList limitArguments(const LimitSettings& limits);
// The desktop's own deadline for a limited run: the engine's minutes plus a grace in which
// it can stop itself and report the limit.
qint64 timeLimitDeadlineMs(const LimitSettings& limits);
// The address space the engine process may use: its own limit plus room for its runtime,
// its threads and its read worker.
quint64 addressSpaceBytes(qint64 memoryMb);

}  // namespace engine
