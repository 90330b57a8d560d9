/*
 * Runs engine commands as child processes and turns the exit, output or forced stop of each into a
 * RunResult. `run` is a one-command call of `runTogether`, which prepares all processes, starts
 * them, spins a local event loop until none is running and then passes each started one to
 * `judge`. While the loop spins, timers, the dialog's Cancel and the output cap end an engine
 * through `EngineRun::stop`, which kills its whole process group. A single ModuleState without
 * locks holds the quit flag, the running engines and the last limit message. At quit,
 * `waitForEngines` stops whatever is registered there, and all its waits draw on one time budget.
 */
#include "engine.h"

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "engine_events.h"
#include "engine_limits.h"
#include "engine_stores.h"

namespace engine {
namespace {

// Applied to standard output and standard error separately, so one run can hold close to twice
// this. The figure in megabytes below only feeds the message and has to change together with it.
constexpr qsizetype OUTPUT_CAP_BYTES = 16 * 1024 * 1024;
constexpr int OUTPUT_CAP_MB = 16;
constexpr int BUSY_DELAY_MS = 400;
// Granted to each process in turn, because `runTogether` waits for one start before it begins the
// next.
constexpr int START_WAIT_MS = 10000;
constexpr int FINISH_WAIT_MS = 5000;
constexpr qint64 QUIT_BUDGET_MS = 3000;
constexpr int MESSAGE_CHARS = 400;
constexpr int DETAIL_CHARS = 2000;
constexpr int LIMIT_TEXT_CHARS = 250;

// AddressSanitizer reserves terabytes of address space for its shadow memory, so an engine
// built with it cannot even start under the cap: a sanitizer build leaves the address
// space open, as the engine's read worker does, and keeps the engine's own limits.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool CAP_ADDRESS_SPACE = false;
#else
constexpr bool CAP_ADDRESS_SPACE = true;
#endif

#ifdef QUORVEL_DEV_OVERRIDES
constexpr bool BUILT_FOR_DEVELOPERS = true;
#else
constexpr bool BUILT_FOR_DEVELOPERS = false;
#endif

QString cancelledText() {
    return QObject::tr("Cancelled.");
}

class EngineRun;

// Touched only by the GUI thread.
struct ModuleState {
    // Set by `waitForEngines`, or by `runTogether` when its loop ends early. Nothing here sets it
    // back, so every later `runTogether` returns cancelled results at once.
    bool quitting = false;
    QElapsedTimer quitClock;
    bool stillRunning = false;
    // Borrowed pointers: the runs belong to the slots of a `runTogether` call still on the stack,
    // and QuitWaiter takes each one out before its run is destroyed.
    std::vector<EngineRun*> quitWaiters;
    // A QPointer turns null when its process is deleted elsewhere, so an entry may outlive the
    // process it names.
    std::vector<QPointer<QProcess>> background;
    QString lastLimitMessage;
    bool developer = BUILT_FOR_DEVELOPERS;
    QString language = QStringLiteral("en");
};

ModuleState& state() {
    static ModuleState module;
    return module;
}

// The clock starts with the first call and is never restarted, so all waits at quit share the 3000
// ms: after 2200 ms a caller gets 800. Once the time is used up the answer stays at 1, because a
// negative time-out would make QProcess wait without end.
qint64 remainingQuitBudget() {
    ModuleState& s = state();
    if (!s.quitClock.isValid()) s.quitClock.start();
    return std::max<qint64>(1, QUIT_BUDGET_MS - s.quitClock.elapsed());
}

// Whether a process of the group is still running. The null signal also answers for
// members that have died but are not reaped yet; those are not running any more.
bool groupAlive(qint64 pgid) {
    // The id is negated for kill, where -1 addresses every process that may be signalled and 0 the
    // caller's own group. A run that never started has group 0 and ends here.
    if (pgid <= 1) return false;
    // Only ESRCH proves that the group is empty; a refusal such as EPERM still means that a member
    // exists.
    if (::kill(static_cast<pid_t>(-pgid), 0) != 0 && errno == ESRCH) return false;
    DIR* proc = ::opendir("/proc");
    // Without /proc dead members can't be told from running ones, so the group counts as alive.
    if (!proc) return true;
    bool alive = false;
    while (dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(entry->d_name)));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.read(4096);
        // The second field is the program name in parentheses, which may itself hold spaces and
        // parentheses, so splitting starts after the last one. For "42 (a) b) S 1 42" that leaves
        // "S 1 42": state, parent and process group.
        const qsizetype close = text.lastIndexOf(')');
        if (close < 0) continue;
        // A process may vanish between the directory listing and the read; the failed open above
        // and the short field list below just skip it.
        const QList<QByteArray> fields = text.mid(close + 2).split(' ');
        if (fields.size() < 3) continue;
        const char runState = fields[0].isEmpty() ? 'Z' : fields[0][0];
        if (fields[2].toLongLong() == pgid && runState != 'Z' && runState != 'X') {
            alive = true;
            break;
        }
    }
    ::closedir(proc);
    return alive;
}

// Relies on `prepareChild` having made the child a group leader, so that its pid is also the
// group's id. The direct kill at the end still reaches the child if no such group exists.
void killGroup(QProcess& process) {
    const qint64 pid = process.processId();
    if (pid > 1) ::kill(static_cast<pid_t>(-pid), SIGKILL);
    process.kill();
}

QString advice() {
    return QObject::tr("To work with a file this large, raise the limit in Settings → Limits.");
}

// The engine's own sentence is preferred, cut to 250 characters; the standard one is used when
// that is blank. The advice is added after the cut, so it is never shortened away.
QString limitMessage(const QString& engineText, const QString& standard) {
    const QString own = engineText.trimmed();
    const QString text = own.isEmpty() ? standard : elideText(own, LIMIT_TEXT_CHARS);
    return text + QLatin1Char(' ') + advice();
}

QString timeMessage(double minutes, const QString& engineText) {
    // The 'g' format drops needless zeros: 10 reads "10" and 2.5 reads "2.5".
    return limitMessage(
        engineText, QObject::tr("The engine reached the time limit (%1 minutes) and was stopped.")
                        .arg(QString::number(minutes, 'g', 6)));
}

QString memoryMessage(qint64 megabytes, const QString& engineText) {
    return limitMessage(
        engineText,
        QObject::tr("The engine reached the memory limit (%1 MB) and was stopped.").arg(megabytes));
}

struct LimitObject {
    QString kind;
    QString message;
    double limit = 0;
};

// The engine's limit error object, {"error": {"kind", "limit", "message"}}, looked for
// among the last lines it wrote, the newest first.
std::optional<LimitObject> findLimitObject(const QString& output, const QString& error) {
    // Standard error is put after standard output, so its lines count as the newer ones. With
    // three lines of output and four of error, the search covers the four error lines and then the
    // last output line.
    QStringList lines = (output + QLatin1Char('\n') + error).split(QLatin1Char('\n'));
    lines.removeIf([](const QString& line) { return line.trimmed().isEmpty(); });
    const qsizetype first = std::max<qsizetype>(0, lines.size() - 5);
    for (qsizetype i = lines.size() - 1; i >= first; --i) {
        const QString line = lines[i].trimmed();
        if (!line.startsWith(QLatin1Char('{'))) continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8());
        if (!doc.isObject()) continue;
        const QJsonValue inner = doc.object().value(QStringLiteral("error"));
        if (!inner.isObject() || inner.toObject().isEmpty()) continue;
        const QJsonObject object = inner.toObject();
        // A missing member gives an empty string or 0, which `judge` takes as not stated and
        // replaces with its own text or the configured limit.
        return LimitObject{object.value(QStringLiteral("kind")).toString(),
                           object.value(QStringLiteral("message")).toString(),
                           object.value(QStringLiteral("limit")).toDouble(0)};
    }
    return std::nullopt;
}

// Decides whether `runTogether` announces changed stores. A command not named here counts as
// writing, so a new read-only command has to be added or it causes needless notifications;
// `detect` writes only with `--save` or `--save=...`.
bool readOnlyCommand(const QStringList& args) {
    if (args.isEmpty()) return true;
    static const QStringList readOnly = {"recipes", "convert", "inspect", "run-all"};
    if (readOnly.contains(args.first())) return true;
    if (args.first() == QLatin1String("detect"))
        return std::none_of(args.begin(), args.end(), [](const QString& arg) {
            return arg == QLatin1String("--save") || arg.startsWith(QLatin1String("--save="));
        });
    return false;
}

// One engine::run in progress: its process, what it wrote, and why it was stopped.
class EngineRun {
  public:
    QProcess process;
    QByteArray out;
    QByteArray err;
    // Offset in `out` of the first byte not yet given to the parser. It must go back to 0 whenever
    // `out` is cleared.
    qsizetype scanPosition = 0;
    bool capHit = false;
    bool stopped = false;
    // Set beside `stopped` when the limit's own timer fired. It makes `judge` report a limit
    // instead of a cancellation.
    bool timeLimitHit = false;
    QString stopMessage;
    // Owned by `runTogether`; null when there is no parent window, and again once the loop is
    // over.
    QProgressDialog* dialog = nullptr;
    ProgressParser progress;

    // The first reason wins; an engine that has already ended is left alone.
    void stop(const QString& message) {
        if (process.state() == QProcess::NotRunning) return;
        stopped = true;
        stopMessage = message;
        // The kill doesn't wait. The process still counts as running until QProcess notices its
        // end, so callers go on with the event loop or `waitForGroup`.
        killGroup(process);
    }

    void readOutput() {
        // After the cap the pipes are still emptied, but the bytes are dropped, so memory doesn't
        // grow between the kill and the end of the process.
        if (capHit) {
            process.readAllStandardOutput();
            process.readAllStandardError();
            return;
        }
        out += process.readAllStandardOutput();
        err += process.readAllStandardError();
        // Scanning comes before the cap check, which clears the buffer the scan reads from.
        if (progress) scanProgress();
        if (out.size() > OUTPUT_CAP_BYTES || err.size() > OUTPUT_CAP_BYTES) {
            capHit = true;
            out.clear();
            err.clear();
            scanPosition = 0;
            stop(QObject::tr("The engine wrote more than %1 MB of output and was stopped.")
                     .arg(OUTPUT_CAP_MB));
        }
    }

    // Waits for the engine and every process of its group, at most `budgetMs`.
    bool waitForGroup(qint64 budgetMs) {
        QElapsedTimer clock;
        clock.start();
        const qint64 pgid = groupId;
        if (process.state() != QProcess::NotRunning)
            process.waitForFinished(static_cast<int>(std::max<qint64>(1, budgetMs)));
        // The group is looked at before the clock, so one that is already empty succeeds even with
        // the budget spent.
        while (groupAlive(pgid)) {
            if (clock.elapsed() >= budgetMs) return false;
            ::usleep(2000);
        }
        return process.state() == QProcess::NotRunning;
    }

    // Kept from the start because QProcess reports pid 0 once the leader has ended, while workers
    // of its group may still run.
    qint64 groupId = 0;

  private:
    // Only complete lines reach the parser; a partial last line waits for its line feed.
    void scanProgress() {
        qsizetype newline;
        // Lines are cut as bytes and decoded afterwards. A line feed never occurs inside a
        // multi-byte UTF-8 sequence, so no character is split. With "10%\n20" the parser gets
        // "10%", the position moves to 4 and "20" waits.
        while ((newline = out.indexOf('\n', scanPosition)) >= 0) {
            const QString line =
                QString::fromUtf8(out.constData() + scanPosition, newline - scanPosition).trimmed();
            // Moved on before the parser and the dialog are called: `setValue` on a modal dialog
            // processes events, which can enter `readOutput` again, and the same line must not be
            // taken twice.
            scanPosition = newline + 1;
            if (line.isEmpty()) continue;
            const std::optional<BusyUpdate> update = progress(line);
            if (!update || !dialog) continue;
            if (!update->label.isEmpty()) dialog->setLabelText(update->label);
            if (update->total > 0) {
                // The maximum goes first, since it turns the endless busy bar into a measured one
                // and bounds the value. A report of 12 out of 10 is shown as 10.
                dialog->setMaximum(update->total);
                dialog->setValue(std::clamp(update->done, 0, update->total));
            }
        }
    }
};

// `stillRunning` is only ever set, so one engine that outlasts the budget decides the answer of
// `waitForEngines`, even when it was found in `runTogether`.
void stopWithinQuitBudget(EngineRun& run) {
    run.stop(cancelledText());
    if (!run.waitForGroup(remainingQuitBudget())) state().stillRunning = true;
}

// Ties the entry in `quitWaiters` to a scope, so every way out of `runTogether` removes it. A copy
// would remove the entry while the other object still relied on it, hence no copying.
class QuitWaiter {
  public:
    explicit QuitWaiter(EngineRun* run) : run_(run) { state().quitWaiters.push_back(run); }
    ~QuitWaiter() { std::erase(state().quitWaiters, run_); }
    QuitWaiter(const QuitWaiter&) = delete;
    QuitWaiter& operator=(const QuitWaiter&) = delete;

  private:
    EngineRun* run_;
};

// Fills the result once the engine has ended or was stopped.
void judge(EngineRun& run, bool limited, const LimitSettings& limits, RunResult& result) {
    ModuleState& s = state();
    // The caller's plain time-out and the output cap count as cancelled too; only the time limit
    // of the settings is reported as a limit.
    result.cancelled = run.stopped && !run.timeLimitHit;
    result.output = QString::fromUtf8(run.out);
    result.error = run.stopped ? run.stopMessage : QString::fromUtf8(run.err);
    result.exitCode = run.process.exitCode();
    const bool normalExit = run.process.exitStatus() == QProcess::NormalExit;
    // Partial output is dropped so that nobody takes it for a complete result, and the message is
    // kept for `takeLimitMessage`.
    auto setLimit = [&](LimitHit hit, const QString& message) {
        result.limitHit = hit;
        result.error = message;
        result.output.clear();
        s.lastLimitMessage = message;
    };
    if (run.stopped) {
        if (run.timeLimitHit) setLimit(LimitHit::Time, result.error);
        return;
    }
    result.ok = normalExit && result.exitCode == 0;
    // Without limits on its command line a failed command keeps its raw error text, since no limit
    // of the settings can explain it.
    if (result.ok || !limited) return;

    const std::optional<LimitObject> object = findLimitObject(result.output, result.error);
    const QString kind = object ? object->kind : QString();
    const QString engineText = object ? object->message : QString();
    const double limitValue = object ? object->limit : 0;
    // Shells report death by a signal as 128 plus its number: 134 is an abort (6), 137 a kill (9)
    // and 139 a segmentation fault (11). The codes catch a worker's crash that the engine passed
    // on as a normal exit.
    const bool crashLike =
        !normalExit || result.exitCode == 134 || result.exitCode == 137 || result.exitCode == 139;
    static const QRegularExpression outOfMemory(
        QStringLiteral("MemoryError|Cannot allocate memory|bad_alloc|out of memory|Unable to "
                       "allocate|Failed to allocate|can't start new thread|pthread_create|"
                       "failed to map|mmap failed|not enough memory|insufficient memory"),
        QRegularExpression::CaseInsensitiveOption);

    // Either the report or the exit code is enough, so a limit is recognised even when the JSON
    // line is missing or cut. Exit codes count only after a normal exit, because after a crash the
    // number isn't one the engine chose.
    if (kind == QLatin1String("memory_limit") || (normalExit && result.exitCode == 5)) {
        // The value the engine reports wins over the setting: a reported 2048 is shown as 2048 MB,
        // while 0 or none falls back to `memoryMb`.
        const qint64 mb = limitValue > 0 ? static_cast<qint64>(limitValue) : limits.memoryMb;
        setLimit(LimitHit::Memory, memoryMessage(mb, engineText));
    } else if (kind == QLatin1String("time_limit") || (normalExit && result.exitCode == 6)) {
        setLimit(LimitHit::Time,
                 timeMessage(limitValue > 0 ? limitValue : limits.minutes, engineText));
    } else if (outOfMemory.match(QString::fromUtf8(run.err)).hasMatch()) {
        setLimit(LimitHit::Memory, memoryMessage(limits.memoryMb, {}));
    } else if (crashLike) {
        // Nothing but the crash points to memory here, so the sentence says "most likely".
        setLimit(LimitHit::Memory,
                 QObject::tr("The engine stopped unexpectedly, most likely at the memory limit "
                             "(%1 MB).")
                         .arg(limits.memoryMb) +
                     QLatin1Char(' ') + advice());
    }
}

// A window-modal busy dialog that shows itself only when the run lasts 400 ms; its Cancel
// stops the engine.
std::unique_ptr<QProgressDialog> openBusyDialog(QWidget* parent, const QString& busyText,
                                                std::function<void()> cancel) {
    // Without a parent there is no dialog and so no Cancel; callers have to cope with the null
    // pointer.
    if (!parent) return nullptr;
    auto dialog = std::make_unique<QProgressDialog>(parent);
    dialog->setObjectName(QStringLiteral("busyDialog"));
    // File names and the engine's progress lines are shown as they are, never as markup.
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("busyLabel"));
    label->setTextFormat(Qt::PlainText);
    dialog->setLabel(label);
    dialog->setLabelText(busyText);
    auto* cancelButton = new QPushButton(QObject::tr("Cancel"));
    cancelButton->setObjectName(QStringLiteral("busyCancel"));
    dialog->setCancelButton(cancelButton);
    // An empty range shows a moving bar until `scanProgress` learns a total.
    dialog->setRange(0, 0);
    dialog->setWindowModality(Qt::WindowModal);
    // Otherwise the dialog would reset and hide as soon as the value reached the maximum, although
    // the engine may still be working.
    dialog->setAutoReset(false);
    dialog->setAutoClose(false);
    // Arms the dialog's own timer: it shows itself only if the run lasts that long.
    dialog->setValue(0);
    dialog->setMinimumDuration(BUSY_DELAY_MS);
    QObject::connect(dialog.get(), &QProgressDialog::canceled, std::move(cancel));
    return dialog;
}

// A plain time-out, or with `limitMinutes` the desktop's own time-limit timer, which
// catches an engine that did not stop itself at its limit.
void armTimeout(QTimer& timer, EngineRun& run, qint64 timeoutMs,
                std::optional<double> limitMinutes) {
    // Nothing is armed for 0 or less. The timer otherwise runs from this call, which comes before
    // the process is started.
    if (timeoutMs <= 0) return;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&run, timeoutMs, limitMinutes] {
        if (limitMinutes) {
            // Checked before the flag is set: if the engine has just ended by itself, `stop` would
            // do nothing, but the flag would remain on a run that wasn't stopped.
            if (run.process.state() == QProcess::NotRunning) return;
            run.timeLimitHit = true;
            run.stop(timeMessage(*limitMinutes, {}));
        } else {
            run.stop(QObject::tr("The engine took longer than %1 s and was stopped.")
                         .arg(timeoutMs / 1000));
        }
    });
    timer.start(static_cast<int>(timeoutMs));
}

QString startFailure() {
    const QString text =
        developerBuild()
            ? QObject::tr(
                  "Couldn't start the Quorvel engine (%1). Reinstall the app, or set "
                  "QUORVEL_CLI to the engine's path.")
            : QObject::tr("Couldn't start the Quorvel engine (%1). Reinstall the app.");
    return text.arg(enginePath());
}

// In order of preference. The first one also serves as the path named in the error when none of
// them exists.
QStringList engineCandidates() {
    const QString dir = QCoreApplication::applicationDirPath();
    return {dir + QStringLiteral("/engine/quorvel-engine"),
            dir + QStringLiteral("/../Resources/engine/quorvel-engine"),
            dir + QStringLiteral("/../lib/quorvel/engine/quorvel-engine")};
}

bool nameStartsWithAny(const QString& name, const QStringList& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const QString& prefix) {
        return name.startsWith(prefix, Qt::CaseInsensitive);
    });
}

}  // namespace

void prepareChild(QProcess& process, std::optional<quint64> addressSpace) {
    const bool limitMemory = CAP_ADDRESS_SPACE && addressSpace.has_value();
    const rlim_t wanted = static_cast<rlim_t>(addressSpace.value_or(0));
    // Runs in the new child before the engine is loaded: system calls only, no allocation.
    process.setChildProcessModifier([limitMemory, wanted] {
        ::setpgid(0, 0);
        if (!limitMemory) return;
        rlimit current{};
        rlim_t value = wanted;
        // An unprivileged process can't raise its hard limit, so asking for more would fail and
        // leave no new limit at all. With 8 GB wanted and a hard limit of 4 GB, 4 GB is set.
        if (::getrlimit(RLIMIT_AS, &current) == 0 && current.rlim_max != RLIM_INFINITY &&
            current.rlim_max < value)
            value = current.rlim_max;
        // Soft and hard limit are the same, so an unprivileged engine can't raise its own
        // afterwards.
        const rlimit limit{value, value};
        ::setrlimit(RLIMIT_AS, &limit);
    });
}

namespace {

// One engine of a run: the command, and the limits it was started with.
struct RunSlot {
    // Held by pointer so that its address stays fixed: signal handlers, the timer and
    // `quitWaiters` all refer to it.
    std::unique_ptr<EngineRun> run = std::make_unique<EngineRun>();
    QStringList args;
    QStringList arguments;  // args and the limits
    bool limited = false;
    bool started = false;
    LimitSettings limits;
    std::unique_ptr<QTimer> timer = std::make_unique<QTimer>();
    // Declared last and so destroyed first: the run leaves `quitWaiters` before it is deleted.
    std::unique_ptr<QuitWaiter> waiter;
};

}  // namespace

// Works in phases: prepare every slot, open the dialog, start the processes, wait, then collect.
// Each result keeps the index of its command, and a failed start affects only its own entry.
std::vector<RunResult> runTogether(const std::vector<EngineCommand>& commands, QWidget* parent,
                                   const QString& busyText, int timeoutMs) {
    ModuleState& s = state();
    std::vector<RunResult> results(commands.size());
    if (s.quitting) {
        for (RunResult& result : results) {
            result.cancelled = true;
            result.error = cancelledText();
        }
        return results;
    }

    std::vector<RunSlot> engines(commands.size());
    QEventLoop loop;
    // A slot that never started counts as ended, or one failed start would keep the loop waiting
    // forever.
    const auto allEnded = [&engines] {
        return std::all_of(engines.begin(), engines.end(), [](const RunSlot& slot) {
            return !slot.started || slot.run->process.state() == QProcess::NotRunning;
        });
    };
    const auto quitWhenAllEnded = [&loop, allEnded] {
        if (allEnded()) loop.quit();
    };
    for (size_t i = 0; i < commands.size(); ++i) {
        RunSlot& slot = engines[i];
        EngineRun& r = *slot.run;
        r.progress = commands[i].progress;
        slot.args = commands[i].args;
        slot.arguments = slot.args;
        slot.limited = isLimitedCommand(slot.args);
        qint64 timeout = timeoutMs;
        bool timeLimitTimer = false;
        if (slot.limited) {
            // Cleared before the new run, so that `takeLimitMessage` can't return the message of
            // an earlier one.
            s.lastLimitMessage.clear();
            slot.limits = currentLimits();
            slot.arguments += limitArguments(slot.limits);
            const qint64 deadline = timeLimitDeadlineMs(slot.limits);
            // The shorter time wins, and with it the kind of message. With a deadline of 600000
            // ms, a caller's 30000 stays a plain time-out, while 0 or 900000 becomes the deadline
            // and is reported as the time limit.
            if (timeout <= 0 || timeout >= deadline) {
                timeout = deadline;
                timeLimitTimer = true;
            }
        }
        prepareChild(r.process,
                     slot.limited ? std::optional<quint64>(addressSpaceBytes(slot.limits.memoryMb))
                                  : std::nullopt);
        slot.waiter = std::make_unique<QuitWaiter>(&r);
        QObject::connect(&r.process, &QProcess::readyReadStandardOutput, [&r] { r.readOutput(); });
        QObject::connect(&r.process, &QProcess::readyReadStandardError, [&r] { r.readOutput(); });
        // The loop is the context object, so these connections end with it and can't call into it
        // after it is gone.
        QObject::connect(&r.process, &QProcess::finished, &loop, quitWhenAllEnded);
        // A failed start brings no `finished` signal, so it has to be caught here.
        QObject::connect(&r.process, &QProcess::errorOccurred, &loop,
                         [quitWhenAllEnded](QProcess::ProcessError e) {
                             if (e == QProcess::FailedToStart || e == QProcess::Crashed)
                                 quitWhenAllEnded();
                         });
        armTimeout(*slot.timer, r, timeout,
                   timeLimitTimer ? std::optional<double>(slot.limits.minutes) : std::nullopt);
        QProcessEnvironment environment = engineEnvironment();
        // Inserted last, so a command's own variables override those of `engineEnvironment`.
        for (const auto& [name, value] : commands[i].extraEnv) environment.insert(name, value);
        r.process.setProcessEnvironment(environment);
    }

    // The handler refers to `engines`, which is declared earlier and therefore outlives the
    // dialog. `stop` ignores slots that aren't running.
    std::unique_ptr<QProgressDialog> dialog = openBusyDialog(parent, busyText, [&engines] {
        for (RunSlot& slot : engines) slot.run->stop(cancelledText());
    });
    for (RunSlot& slot : engines) slot.run->dialog = dialog.get();

    for (size_t i = 0; i < engines.size(); ++i) {
        EngineRun& r = *engines[i].run;
        r.process.start(enginePath(), engines[i].arguments, QIODevice::ReadWrite);
        if (!r.process.waitForStarted(START_WAIT_MS)) {
            results[i].error = startFailure();
            engines[i].timer->stop();
            continue;
        }
        engines[i].started = true;
        // Read while the process is known to have started; `waitForGroup` depends on it later.
        r.groupId = r.process.processId();
        // The engine gets no input: a read from standard input meets the end of the file instead
        // of blocking.
        r.process.closeWriteChannel();
    }
    // With no commands, or when every start failed, no later signal would end the loop, so it must
    // not be entered.
    if (!allEnded()) loop.exec();
    if (!allEnded()) {
        // Only the application's exit ends the loop while an engine still runs.
        s.quitting = true;
        for (RunSlot& slot : engines)
            if (slot.started) stopWithinQuitBudget(*slot.run);
    }
    bool storesMayHaveChanged = false;
    for (size_t i = 0; i < engines.size(); ++i) {
        RunSlot& slot = engines[i];
        EngineRun& r = *slot.run;
        // Detached before the last read, so that leftover progress lines no longer change the
        // dialog or process events through it.
        r.dialog = nullptr;
        if (!slot.started) continue;
        if (r.process.state() == QProcess::NotRunning) r.process.waitForFinished(FINISH_WAIT_MS);
        // Picks up what arrived after the last signal; `judge` needs the complete text.
        r.readOutput();
        slot.timer->stop();
        judge(r, slot.limited, slot.limits, results[i]);
        if (results[i].ok) clearRecipesUnavailable();
        // A failed or stopped command counts as well, since it may have written before it ended.
        if (!readOnlyCommand(slot.args)) storesMayHaveChanged = true;
    }
    // Sent once for the whole batch, after all results are filled in.
    if (!s.quitting && storesMayHaveChanged) notifyStoresChanged();
    return results;
}

RunResult run(const QStringList& args, QWidget* parent, const QString& busyText, int timeoutMs,
              const std::map<QString, QString>& extraEnv, ProgressParser progress) {
    // The result is copied out of the temporary vector, which lives until the end of this
    // statement. One command always gives one result, so `front` is valid.
    return runTogether({EngineCommand{args, extraEnv, std::move(progress)}}, parent, busyText,
                       timeoutMs)
        .front();
}

QString failureMessage(const RunResult& result) {
    QString text = result.error.trimmed();
    if (text.isEmpty()) text = result.output.trimmed();
    if (text.isEmpty()) return QObject::tr("The engine failed (exit %1).").arg(result.exitCode);
    // The last line is taken because a program usually ends with its actual error.
    // "Reading\nErreur : introuvable" gives "Erreur : introuvable", and removing the prefix leaves
    // "introuvable".
    QString line = text.section(QLatin1Char('\n'), -1).trimmed();
    // A no-break space is accepted around the colon, as French typography puts one before it.
    static const QRegularExpression prefix(
        QStringLiteral("^(error|Fehler|erreur)[\\s\\x{00A0}]*:[\\s\\x{00A0}]*"),
        QRegularExpression::CaseInsensitiveOption);
    line.remove(prefix);
    return elideText(line, MESSAGE_CHARS);
}

// Chooses its text as `failureMessage` does but keeps all lines, cutting at the end, so the
// beginning survives.
QString failureDetail(const RunResult& result) {
    QString text = result.error.trimmed();
    if (text.isEmpty()) text = result.output.trimmed();
    return elideText(text, DETAIL_CHARS);
}

QString takeLimitMessage() {
    return std::exchange(state().lastLimitMessage, QString());
}

QString bundledEnginePath() {
    for (const QString& candidate : engineCandidates()) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable()) return info.absoluteFilePath();
    }
    return {};
}

// The override is taken unchecked; a wrong path shows up as a failed start. With no usable
// candidate the first one is returned all the same, so that `startFailure` has a path to name.
QString enginePath() {
    if (developerBuild()) {
        const QString override = qEnvironmentVariable("QUORVEL_CLI");
        if (!override.isEmpty()) return override;
    }
    const QString bundled = bundledEnginePath();
    return bundled.isEmpty() ? QFileInfo(engineCandidates().first()).absoluteFilePath() : bundled;
}

QProcessEnvironment engineEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!developerBuild()) {
        // The engine's own limit and read tuning, and the C runtime's allocator tuning,
        // never reach a shipped engine: the limits travel on its command line only.
        static const QStringList tuning = {"QUORVEL_LIMIT_", "QUORVEL_MAX_", "QUORVEL_READ_",
                                           "MALLOC_", "GLIBC_TUNABLES"};
        // `keys` returns a list of its own, so removing variables inside the loop is fine.
        for (const QString& name : environment.keys())
            if (nameStartsWithAny(name, tuning)) environment.remove(name);
    }
    // The shared recipe library chosen in Settings; a stored folder that is no longer valid
    // means none, never the one the environment happens to name.
    const QString library = sharedLibraryFolder();
    // An inherited folder survives in one case only: a developer build with nothing stored in
    // Settings.
    if (!library.isEmpty())
        environment.insert(QStringLiteral("QUORVEL_RECIPES_DIR"), library);
    else if (!developerBuild() || sharedLibraryStored())
        environment.remove(QStringLiteral("QUORVEL_RECIPES_DIR"));
    // The engine writes UTF-8 whatever the locale; its runtime reads and writes it too.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("QUORVEL_LANG"), interfaceLanguage());
    // With APPDIR set, the library path is taken as belonging to the packaged application, and the
    // engine must not load its libraries from there.
    if (environment.contains(QStringLiteral("APPDIR")))
        environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
    return environment;
}

bool quitting() {
    return state().quitting;
}

// May be called while `runTogether` is still further down the stack; the flag and the stops make
// that call end with cancelled results.
bool waitForEngines() {
    ModuleState& s = state();
    s.quitting = true;
    // A copy, because a run that ends meanwhile would change the list during the loop.
    const std::vector<EngineRun*> waiters = s.quitWaiters;
    for (EngineRun* waiter : waiters) stopWithinQuitBudget(*waiter);
    for (const QPointer<QProcess>& process : s.background) {
        if (!process || process->state() == QProcess::NotRunning) continue;
        killGroup(*process);
        // Only the process itself is waited for here; its group gets the kill but isn't polled.
        if (!process->waitForFinished(static_cast<int>(remainingQuitBudget())))
            s.stillRunning = true;
    }
    return !s.stillRunning;
}

// The caller keeps ownership. The process should have gone through `prepareChild`, or the kill at
// quit reaches it but not its workers. Entries of deleted processes are dropped here, which keeps
// the list short.
void trackBackgroundProcess(QProcess* process) {
    std::vector<QPointer<QProcess>>& list = state().background;
    std::erase_if(list, [](const QPointer<QProcess>& p) { return p.isNull(); });
    list.emplace_back(process);
}

bool capsAddressSpace() {
    return CAP_ADDRESS_SPACE;
}

bool developerBuild() {
    return state().developer;
}
void setDeveloperBuild(bool on) {
    // Takes effect with the next call of `enginePath`, `engineEnvironment` or `startFailure`, as
    // they ask each time.
    state().developer = on;
}
QString interfaceLanguage() {
    return state().language;
}
void setInterfaceLanguage(const QString& code) {
    state().language = code;
}

// Counts UTF-16 units, and the ellipsis comes on top: "abcdefg" with n = 5 becomes "abcde…".
QString elideText(const QString& text, int n) {
    if (text.size() <= n) return text;
    // If the fifth unit is the first half of an emoji and n is 5, the cut falls at 4. The test for
    // n > 0 keeps the index from going below zero.
    const int cut = n > 0 && text.at(n - 1).isHighSurrogate() ? n - 1 : n;
    return text.left(cut) + QChar(0x2026);
}

}  // namespace engine
