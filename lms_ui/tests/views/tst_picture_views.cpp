// The picture view against the local course service: hostile pictures show
// the fallback without their pixels ever being decoded, and real ones are
// decoded at the size they are drawn.
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include "media/picture_decoder.h"
#include "peak_memory.h"
#include "remote_image_item.h"
#include "remote_image_source.h"
#include "storage/media_cache_store.h"
#include "storage/picture_fetcher.h"
#include "test_service.h"

Q_IMPORT_QML_PLUGIN(Lms_UiPlugin)

using namespace lms;

class TestPictureViews : public QObject {
    Q_OBJECT

    test::TestService _service;
    QTemporaryDir _dir;
    QQmlEngine _engine;
    std::unique_ptr<MediaCacheStore> _store;
    std::unique_ptr<PictureFetcher> _fetcher;
    std::unique_ptr<CachedImageSource> _source;

    QString coverAddress(const QString& scheme, const QString& file) const {
        return QStringLiteral("%1://127.0.0.1:%2/media/covers/%3").arg(scheme).arg(_service.port()).arg(file);
    }

private slots:
    void initTestCase() {
        QVERIFY(_service.start());
        _engine.addImportPath(QStringLiteral("qrc:/"));
        _store = std::make_unique<MediaCacheStore>(_dir.path());
        _fetcher = std::make_unique<PictureFetcher>(ApiPins(QStringLiteral("127.0.0.1"), {_service.pin()}),
                                                    QSslCertificate::fromData(_service.caPem(), QSsl::Pem));
        _source = std::make_unique<CachedImageSource>(_store.get(), _fetcher.get());
        RemoteImageSource::attachTo(_engine, _source.get());
    }

    // A row of five cards, as a catalog shows them, painted once. The huge
    // pictures are PNGs of a few kilobytes naming 6000 or 5700 pixels a side.
    void cardsOfHostileAndRealCovers_data() {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("hugePng");  // the fault switch's size, 0 for the real file
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("decoded"); // invalid: the fallback shows
        QTest::newRow("huge pixel size") << "https" << "huge-6000.png" << 6000 << QSize(300, 170) << QSize();
        // Just under Qt's own 128 MiB refusal: 124 MiB a card once decoded.
        QTest::newRow("huge, within Qt's limit") << "https" << "huge-5700.png" << 5700 << QSize(300, 170) << QSize();
        QTest::newRow("plain http") << "http" << "course-1.jpg" << 0 << QSize(300, 170) << QSize();
        QTest::newRow("real cover, small card") << "https" << "course-2.jpg" << 0 << QSize(120, 68)
                                                << QSize(121, 68);
        QTest::newRow("real cover, large card") << "https" << "course-3.jpg" << 0 << QSize(960, 540)
                                                << QSize(480, 270);
    }
    void cardsOfHostileAndRealCovers() {
        QFETCH(QString, scheme);
        QFETCH(QString, file);
        QFETCH(int, hugePng);
        QFETCH(QSize, box);
        QFETCH(QSize, decoded);
        _service.clearRequests();
        if (hugePng)
            _service.addFault({{"path", "/media/covers/"}, {"match", "prefix"}, {"count", 5}, {"action", "status"},
                               {"status", 200}, {"generated_body", "png"}, {"size", hugePng}});
        QByteArray qml = "import QtQuick\nimport Lms.Ui\nWindow {\nwidth: 1000; height: 1000; visible: true\nColumn {\n";
        for (int i = 0; i < 5; ++i)
            qml += QStringLiteral("OpaqueRemoteImage { width: %1; height: %2; source: \"%3?card=%4\" }\n")
                       .arg(box.width())
                       .arg(box.height())
                       .arg(coverAddress(scheme, file))
                       .arg(i)
                       .toUtf8();
        qml += "}\n}\n";

        const qint64 before = test::peakResidentBytes();
        QQmlComponent component(&_engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/cards.qml")));
        std::unique_ptr<QObject> object(component.create());
        auto* window = qobject_cast<QQuickWindow*>(object.get());
        QVERIFY2(window, qPrintable(component.errorString()));
        const QList<QQuickItem*> cards = window->contentItem()->childItems().first()->childItems();
        QCOMPARE(cards.size(), 5);
        const auto settled = [&] {
            for (QQuickItem* card : cards)
                if (!card->property("failed").toBool() && !card->property("hasPicture").toBool())
                    return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 20000);
        window->grabWindow(); // every card painted once
        const qint64 growth = test::peakResidentBytes() - before;
        qInfo("peak memory growth: %lld MiB", growth / test::kMiB);

        for (QQuickItem* card : cards) {
            QCOMPARE(card->property("failed").toBool(), !decoded.isValid());
            if (decoded.isValid())
                QCOMPARE(card->findChild<RemoteImageItem*>()->decodedSize(), decoded);
        }
        // What five cards may add to the peak, the window's own frame included.
        QVERIFY2(growth < 64 * test::kMiB, qPrintable(QStringLiteral("%1 MiB").arg(growth / test::kMiB)));
        QCOMPARE(int(_service.requests(QStringLiteral("/media/")).size()), scheme == u"http" ? 0 : 5);
        _service.clearFaults();
    }

    // A card that grows past the size its picture was decoded for decodes it again.
    void growingCardDecodesAgain() {
        QQmlComponent component(&_engine);
        component.setData("import QtQuick\nimport Lms.Ui\nOpaqueRemoteImage { width: 96; height: 54; source: \"" +
                              coverAddress(QStringLiteral("https"), QStringLiteral("course-4.jpg")).toUtf8() + "\" }",
                          QUrl(QStringLiteral("qrc:/card.qml")));
        std::unique_ptr<QObject> object(component.create());
        auto* card = qobject_cast<QQuickItem*>(object.get());
        QVERIFY(card);
        QTRY_VERIFY_WITH_TIMEOUT(card->property("hasPicture").toBool(), 20000);
        auto* picture = card->findChild<RemoteImageItem*>();
        QCOMPARE(picture->decodedSize(), QSize(96, 54));
        card->setSize(QSizeF(240, 135));
        QCOMPARE(picture->decodedSize(), QSize(240, 135));
        card->setSize(QSizeF(120, 68)); // smaller: the larger picture stays
        QCOMPARE(picture->decodedSize(), QSize(240, 135));
    }
};

QTEST_MAIN(TestPictureViews)
#include "tst_picture_views.moc"
