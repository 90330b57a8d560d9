/*
 * Works out the memory and time limits for engine commands and turns them into arguments, a
 * deadline and an address-space size. currentLimits starts from the machine's default, lets a
 * valid stored pair replace it, then applies environment overrides in developer builds or a memory
 * floor in other builds. Saving and loading share one validation, so out-of-range stored values
 * are ignored.
 */
#include "engine_limits.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QObject>
#include <QSettings>
#include <QThread>
#include <algorithm>
#include <cmath>

#include "engine.h"

namespace engine {
namespace {

const char* const MEMORY_KEY = "limitsMemoryMb";
const char* const MINUTES_KEY = "limitsMinutes";
const char* const LIMITS_GROUP = "limits";

constexpr qint64 MIN_MEMORY_MB = 64;
constexpr qint64 MAX_MEMORY_MB = 4194304;
constexpr double MIN_MINUTES = 0.01;
constexpr double MAX_MINUTES = 10080;
// The engine never works with less, so a lower setting would only make it refuse files.
constexpr qint64 SHIPPED_MEMORY_FLOOR_MB = 4096;
constexpr qint64 GRACE_MS = 15000;
constexpr qint64 MAX_DEADLINE_MS = 2000000000;

std::optional<qint64> envInteger(const char* name) {
    bool ok = false;
    const qint64 value = qEnvironmentVariable(name).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<double> envReal(const char* name) {
    bool ok = false;
    const double value = qEnvironmentVariable(name).trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

qint64 physicalMemoryMb() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    // sysconf gives -1 for a value it can't tell; the 0 returned then makes defaultLimits fall
    // back to 4096 MB.
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<qint64>(static_cast<unsigned long long>(pages) *
                               static_cast<unsigned long long>(pageSize) / 1048576ULL);
}

}  // namespace

LimitSettings defaultLimits() {
    const qint64 physical = physicalMemoryMb();
    // Half the physical memory but at least 4096 MB: 16384 gives 8192, and 8192 gives 4096.
    return {physical > 8193 ? physical / 2 : 4096, 60};
}

// Memory is checked first and only one reason is reported; message is set to empty text on
// success. The finite check is needed because NaN compares false with both bounds and would pass.
bool validateLimits(qint64 memoryMb, double minutes, QString* message) {
    QString reason;
    if (memoryMb < MIN_MEMORY_MB || memoryMb > MAX_MEMORY_MB)
        reason = QObject::tr("The memory limit must be between 64 MB and 4 TB.");
    else if (!std::isfinite(minutes) || minutes < MIN_MINUTES || minutes > MAX_MINUTES)
        reason = QObject::tr("The time limit must be between a fraction of a minute and a week.");
    if (message) *message = reason;
    return reason.isEmpty();
}

LimitSettings currentLimits() {
    LimitSettings limits = defaultLimits();
    QSettings settings;
    bool memoryOk = false;
    bool minutesOk = false;
    const qint64 memory = settings.value(MEMORY_KEY).toLongLong(&memoryOk);
    const double minutes = settings.value(MINUTES_KEY).toDouble(&minutesOk);
    // The stored pair counts only as a whole: one missing or invalid value leaves both defaults.
    if (memoryOk && minutesOk && validateLimits(memory, minutes, nullptr))
        limits = {memory, minutes};
    if (developerBuild()) {
        if (auto memoryEnv = envInteger("QUORVEL_MAX_MEMORY_MB");
            memoryEnv && validateLimits(*memoryEnv, limits.minutes, nullptr))
            limits.memoryMb = *memoryEnv;
        if (auto minutesEnv = envReal("QUORVEL_MAX_MINUTES");
            minutesEnv && validateLimits(limits.memoryMb, *minutesEnv, nullptr))
            limits.minutes = *minutesEnv;
    } else {
        limits.memoryMb = std::max(limits.memoryMb, SHIPPED_MEMORY_FLOOR_MB);
    }
    return limits;
}

bool saveLimits(const LimitSettings& limits, QString* message) {
    if (!validateLimits(limits.memoryMb, limits.minutes, message)) return false;
    QSettings settings;
    settings.setValue(MEMORY_KEY, limits.memoryMb);
    settings.setValue(MINUTES_KEY, limits.minutes);
    settings.sync();
    return true;
}

bool limitsStored() {
    QSettings settings;
    // contains() finds keys but not groups, so the group is looked up in childGroups() as well.
    return settings.contains(MEMORY_KEY) || settings.contains(MINUTES_KEY) ||
           settings.contains(LIMITS_GROUP) || settings.childGroups().contains(LIMITS_GROUP);
}

bool resetLimits() {
    QSettings settings;
    settings.remove(MEMORY_KEY);
    settings.remove(MINUTES_KEY);
    settings.remove(LIMITS_GROUP);
    settings.sync();
    // remove() clears just the user's own entries, while contains() also sees system-wide fallback
    // settings, so a status without errors doesn't prove the limits are gone.
    return settings.status() == QSettings::NoError && !limitsStored();
}

QString limitsSettingsLocation() {
    return QDir::toNativeSeparators(QSettings().fileName()) + QStringLiteral(" (Limits)");
}

bool isLimitedCommand(const QStringList& args) {
    static const QStringList limited = {"convert", "detect", "run", "inspect", "run-all"};
    return !args.isEmpty() && limited.contains(args.first());
}

// The 'g' format writes 60 as 60 and 0.5 as 0.5, with a dot in every locale.
QStringList limitArguments(const LimitSettings& limits) {
    return {QStringLiteral("--max-memory-mb=%1").arg(limits.memoryMb),
            QStringLiteral("--max-minutes=") + QString::number(limits.minutes, 'g', 8)};
}

qint64 timeLimitDeadlineMs(const LimitSettings& limits) {
    qint64 grace = GRACE_MS;
    if (developerBuild())
        if (auto value = envInteger("QUORVEL_LIMIT_GRACE_MS"); value && *value >= 0) grace = *value;
    // Sixty minutes give 3600000 + 15000 = 3615000 ms. The sum is made in double and capped before
    // the cast, so a huge grace can't overflow, and the result fits a 32-bit int.
    const double deadline = limits.minutes * 60000.0 + static_cast<double>(grace);
    return static_cast<qint64>(std::min(deadline, static_cast<double>(MAX_DEADLINE_MS)));
}

quint64 addressSpaceBytes(qint64 memoryMb) {
    const qint64 threads = std::max(1, QThread::idealThreadCount());
    // With 4096 MB and 8 threads the sum is 4096 + 640 + 1024 + 1024 = 6784 MB. The margin is a
    // quarter of the limit, or 512 MB for limits below 2052.
    const qint64 margin = memoryMb < 2052 ? 512 : memoryMb / 4;
    return static_cast<quint64>(memoryMb + 80 * threads + 1024 + margin) * 1048576ULL;
}

}  // namespace engine
