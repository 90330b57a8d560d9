// The desktop's one way to run the engine for work a person waits for: the program is
// found beside the application, started in a process group of its own with the limits of
// the settings, watched by a busy dialog, read as it writes and stopped with everything it
// started on Cancel, time-out, too much output or quit.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <map>
#include <optional>
#include <vector>

class QProcess;
class QWidget;

namespace engine {

enum class LimitHit { None, Memory, Time };

struct RunResult {
    bool ok = false;         // ended normally with exit code 0 and was not stopped
    bool cancelled = false;  // stopped by Cancel, time-out, output cap or quit
    LimitHit limitHit = LimitHit::None;
    int exitCode = -1;  // -1 when the engine never started
    QString output;     // standard output; emptied when a limit stopped the run
    QString error;      // standard error, or the sentence composed here
};

// What a progress parser makes of one output line. An empty label keeps the current one;
// a total of 0 or less leaves the bar as it is.
struct BusyUpdate {
    QString label;
    int done = 0;
    int total = 0;
};

using ProgressParser = std::function<std::optional<BusyUpdate>(const QString& line)>;

// Runs the engine with `args` (the command first) and returns when it has ended. A local
// event loop runs meanwhile, so other signals are delivered during the call. With a
// parent, a window-modal busy dialog with Cancel shows after 400 ms. `timeoutMs` of 0 or
// less means no time-out of the caller's own.
RunResult run(const QStringList& args, QWidget* parent, const QString& busyText, int timeoutMs,
              const std::map<QString, QString>& extraEnv = {}, ProgressParser progress = {});

// One engine command of runTogether.
struct EngineCommand {
    QStringList args;
    std::map<QString, QString> extraEnv = {};
    ProgressParser progress = {};
};

// Runs the commands side by side, each as `run` would, under one busy dialog whose Cancel
// stops every one of them; returns when all have ended, the results in the commands' order.
std::vector<RunResult> runTogether(const std::vector<EngineCommand>& commands, QWidget* parent,
                                   const QString& busyText, int timeoutMs);

// One line for people (at most 400 characters) and the detail (at most 2000).
QString failureMessage(const RunResult& result);
QString failureDetail(const RunResult& result);
// The error of the last run a limit stopped; reading it clears it.
QString takeLimitMessage();

QString enginePath();
QString bundledEnginePath();
QProcessEnvironment engineEnvironment();

// At quit: stops every engine process and waits for them within one shared budget of
// 3 seconds; false when one was still alive when the budget ran out.
bool waitForEngines();
// Whether the application has started to quit; nothing new is started from then on.
bool quitting();
// A background engine process that nobody waits for; killed at quit within the budget.
void trackBackgroundProcess(QProcess* process);
// Makes every engine child the leader of a new process group, so that stopping it stops
// every worker it started, and with `addressSpaceBytes` also limits its address space.
void prepareChild(QProcess& process, std::optional<quint64> addressSpaceBytes);
// Whether prepareChild applies the address-space limit; not in a sanitizer build.
bool capsAddressSpace();

// Whether developer overrides of the environment are honoured (QUORVEL_CLI and the
// engine's limit variables). Fixed by the build; start-up may set it once.
bool developerBuild();
void setDeveloperBuild(bool on);
// The language code of the interface, handed to every engine run as QUORVEL_LANG.
QString interfaceLanguage();
void setInterfaceLanguage(const QString& code);

// `text` when it has at most `n` characters, else its first n (n - 1 when the n-th would
// split a surrogate pair) followed by "…".
QString elideText(const QString& text, int n);

}  // namespace engine
