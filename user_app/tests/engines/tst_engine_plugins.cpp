// The PDF renderer and the voice recorder and player come from plugins
// opened on first use: found, they work; missing, each page fails the way
// it fails for a broken file or an absent microphone, without a crash.
#include "engine_plugin.h"
#include "pdf_engine.h"
#include "pdf_writer.h"
#include "pdfs/pdf_memory_document.h"
#include "providers.h"
#include "support/voice_playback.h"
#include "support/voice_recorder.h"
#include "voice_engine.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace lms;

class TestEnginePlugins : public QObject {
    Q_OBJECT

    std::unique_ptr<Providers> _providers;

private slots:
    void initTestCase() { _providers = std::make_unique<Providers>(Providers::Config{}); }
    void cleanup() { setEnginePluginFoldersForTest({QStringLiteral(LMS_TEST_ENGINE_DIR)}); }

    void pluginsOfThisBuildOpen() {
        setEnginePluginFoldersForTest({QStringLiteral(LMS_TEST_ENGINE_DIR)});
        QVERIFY(enginePlugin<PdfEngineApi>());
        QVERIFY(enginePlugin<VoiceEngineApi>());
        PdfMemoryDocument document(QStringLiteral("three"), dev::writeDemoPdf(QStringLiteral("t"), 3));
        QVERIFY(QTest::qWaitFor([&] { return document.isSettled(); }, 5000));
        QVERIFY(document.isReady());
        QCOMPARE(document.pageCount(), 3);
        const QImage whole = document.render(0, QSize(200, 283));
        QCOMPARE(whole.size(), QSize(200, 283));
        const QImage part = document.renderPart(0, QSize(400, 566), QRect(100, 100, 50, 40));
        QCOMPARE(part.size(), QSize(50, 40));
        QVERIFY(document.render(3, QSize(200, 283)).isNull()); // no such page
    }

    void missingPluginsFailLikeTheirPages() {
        QTemporaryDir empty;
        setEnginePluginFoldersForTest({empty.path()});
        QVERIFY(!enginePlugin<PdfEngineApi>());

        // A PDF reads as one the renderer refused: settled, not ready, nothing to draw.
        PdfMemoryDocument document(QStringLiteral("none"), dev::writeDemoPdf(QStringLiteral("t"), 2));
        QVERIFY(document.isSettled());
        QVERIFY(!document.isReady());
        QCOMPARE(document.pageCount(), 0);
        QVERIFY(document.render(0, QSize(100, 100)).isNull());

        // The record button asks for the microphone dialog.
        VoiceRecorder recorder(*_providers);
        QSignalSpy refused(&recorder, &VoiceRecorder::microphoneUnavailable);
        recorder.toggle();
        QCOMPARE(refused.count(), 1);
        QVERIFY(!recorder.recording());
        QVERIFY(!recorder.busy());

        // A voice message says it cannot play.
        VoicePlayback playback(*_providers);
        playback.setLoader([]() -> QCoro::Task<QByteArray> {
            co_return QByteArray("RIFF....WAVEfmt ", 16) + QByteArray(64, '\0');
        });
        QSignalSpy settled(&playback, &VoicePlayback::settled);
        playback.toggle();
        QTRY_VERIFY(!settled.isEmpty());
        QCOMPARE(settled.first().first().toBool(), false);
        QVERIFY(!playback.errorText().isEmpty());
        QVERIFY(!playback.loading());
    }
};

QTEST_MAIN(TestEnginePlugins)
#include "tst_engine_plugins.moc"
