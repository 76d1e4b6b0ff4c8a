/*
 * Stands in for the media engine and the course service so that playback logic can be tested
 * without mpv or a server. Tests set public fields to script the answers, and read other public
 * fields to see which calls came and in what order. The engine keeps a simple state that its
 * methods change directly, and its signals are sent only when a test asks for them. The service
 * fake points its sessions at a FakeMediaUpstream, which supplies the actual bytes.
 */
#pragma once

#include <QTimer>

#include "fake_media_upstream.h"
#include "media_engine.h"
#include "playback_api.h"

// An engine that records what it is asked and answers as scripted.
class FakeEngine : public lms::MediaEngine {
    Q_OBJECT
public:
    QStringList calls;
    // Options named here are still recorded in calls, but setOption() answers false.
    QStringList refusedOptions;
    lms::MediaState st;
    int seekDelayMs = 30;
    // Added to the seek target: a seek to 5000 with -200 leaves the position at 4800.
    qint64 landingOffsetMs = 0;
    bool openResult = true;
    bool disposed = false;
    bool stuck = false; // nothing ever plays

    bool setOption(const QString& name, const QString& value) override {
        calls << QStringLiteral("option %1=%2").arg(name, value);
        return !refusedOptions.contains(name);
    }
    bool open(const QString& url, bool play, const QString& opts) override {
        // The query is cut off, so recorded calls can be compared without its changing part.
        // trimmed() removes the space left by empty options.
        calls
            << QStringLiteral("open %1 play=%2 %3").arg(url.section('?', 0, 0)).arg(play).arg(opts).trimmed();
        st.playing = play && !stuck;
        // A new file starts from zero and not completed, even when openResult makes the call
        // return false.
        st.positionMs = 0;
        st.completed = false;
        return openResult;
    }
    bool play() override {
        calls << QStringLiteral("play");
        st.playing = !stuck;
        // A call after dispose() is still recorded; only the result tells that it was refused.
        return !disposed;
    }
    bool pause() override {
        calls << QStringLiteral("pause");
        st.playing = false;
        return !disposed;
    }
    bool stop() override {
        calls << QStringLiteral("stop");
        st.playing = false;
        return !disposed;
    }
    QCoro::Task<bool> seek(qint64 positionMs, std::chrono::milliseconds) override;
    bool setRate(double rate) override {
        calls << QStringLiteral("rate %1").arg(rate);
        st.rate = rate;
        return true;
    }
    lms::MediaState state() const override { return st; }
    bool isDisposed() const override { return disposed; }
    void dispose() override {
        // Recorded on each call, so a second disposal shows up in calls.
        calls << QStringLiteral("dispose");
        disposed = true;
    }

    QStringList callsStartingWith(const QString& prefix) const {
        QStringList out;
        for (const QString& c : calls)
            if (c.startsWith(prefix))
                out << c;
        return out;
    }
    void emitError(const QString& message) { emit errorMessage(message); }
    void emitCompleted() {
        // The state changes before the signal, so a slot that reads state() already sees the end.
        st.completed = true;
        emit completedChanged(true);
    }
};

// The service side: sessions served from a FakeMediaUpstream, every call recorded.
class FakeApi : public lms::PlaybackApi {
public:
    struct Heartbeat {
        QString token;
        int position;
        int played;
        bool playing;
    };
    // Not owned. Has to be set before a startPlayback() that is meant to succeed, which reads its
    // address.
    FakeMediaUpstream* upstream = nullptr;
    int startFailures = 0;
    int sessionCounter = 0;
    bool expirePrefetched = false;
    bool isMpegTs = true;
    int serviceResume = 0;
    QList<std::pair<qint64, bool>> starts; // lesson id, prefetch
    QList<Heartbeat> heartbeats;
    QStringList ended;
    QList<qint64> completions;
    // Begins minus ends, so zero means that they balance.
    int activity = 0;

    QCoro::Task<lms::PlaybackSession> startPlayback(qint64 lessonId, bool prefetch) override;
    QCoro::Task<void> heartbeat(const QString& token, int position, int played, bool playing) override {
        // QCoro tasks start at once and this one never suspends, so the entry is there as soon as
        // the call returns.
        heartbeats.append({token, position, played, playing});
        co_return;
    }
    QCoro::Task<void> endPlayback(const QString& token) override {
        ended << token;
        co_return;
    }
    QCoro::Task<void> completeLesson(qint64 lessonId) override {
        completions << lessonId;
        co_return;
    }
    lms::StreamAuth streamAuth() override;
    void beginPlaybackActivity() override { ++activity; }
    void endPlaybackActivity() override { --activity; }
};
