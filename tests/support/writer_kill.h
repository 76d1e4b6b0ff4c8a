#pragma once

// Crash rounds: the test binary starts itself again as a writer child (chosen
// by an environment variable), lets it write, and kills it with SIGKILL at a
// random moment. A fresh process keeps the child free of the parent's Qt
// threads, which a bare fork() would inherit in an unknown state.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <thread>

#include <signal.h>

namespace lms::test {

inline constexpr char kWriterModeVariable[] = "LMS_TEST_WRITER_MODE";

// The writer this process was started as; empty for the ordinary test run.
inline QByteArray writerMode() {
    return qgetenv(kWriterModeVariable);
}

// The child marks the start and the end of every write on its output, so
// that the parent learns whether the kill landed inside one.
inline void writeStarts() {
    std::fputs("+\n", stdout);
    std::fflush(stdout);
}

inline void writeEnded() {
    std::fputs("-\n", stdout);
    std::fflush(stdout);
}

// Rounds per writer (LMS_CRASH_ROUNDS for a longer run) and the random seed
// (LMS_CRASH_SEED repeats a failed run; the tests print the one they used).
inline int crashRounds(int usual) {
    return qEnvironmentVariableIsSet("LMS_CRASH_ROUNDS") ? qEnvironmentVariableIntValue("LMS_CRASH_ROUNDS") : usual;
}

inline quint32 crashSeed() {
    return qEnvironmentVariableIsSet("LMS_CRASH_SEED") ? quint32(qEnvironmentVariableIntValue("LMS_CRASH_SEED"))
                                                       : QRandomGenerator::global()->generate();
}

struct KillRound {
    bool killed = false;   // false: the child ended or never started writing
    bool midWrite = false; // the kill came between the start and the end of a write
    QString problem;
};

// Starts the writer `mode` with `args`, waits for its first write to start,
// lets it run for `delay` and kills it.
inline KillRound killWriterAfter(const QByteArray& mode, const QStringList& args,
                                 std::chrono::microseconds delay) {
    KillRound round;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kWriterModeVariable), QString::fromLatin1(mode));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    if (!child.waitForStarted(30000)) {
        round.problem = QStringLiteral("the writer did not start: ") + child.errorString();
        return round;
    }
    // Generous: a sanitizer build on a busy machine starts slowly.
    QByteArray said;
    while (!said.contains("+\n") && child.state() == QProcess::Running && child.waitForReadyRead(60000))
        said += child.readAllStandardOutput();
    said += child.readAllStandardOutput();
    if (!said.contains("+\n")) {
        child.kill();
        child.waitForFinished(30000);
        round.problem = QStringLiteral("the writer did not start writing: ") + QString::fromLocal8Bit(said);
        return round;
    }
    std::this_thread::sleep_for(delay);
    if (child.state() != QProcess::Running) {
        round.problem = QStringLiteral("the writer ended before the kill");
        return round;
    }
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished(30000);
    round.killed = child.exitStatus() == QProcess::CrashExit;
    said += child.readAllStandardOutput();
    round.midWrite = said.endsWith("+\n");
    if (!round.killed)
        round.problem = QStringLiteral("the writer exited with %1 before the kill").arg(child.exitCode());
    return round;
}

} // namespace lms::test
