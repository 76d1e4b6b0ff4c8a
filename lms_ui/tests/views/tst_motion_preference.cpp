/*
 * Checks the reduced-motion rule on literal texts, one row per case, so the result does not depend
 * on the machine's own settings.
 */
#include "motion_preference.h"

#include <QtTest>

using namespace lms;

class TestMotionPreference : public QObject {
    Q_OBJECT

private slots:
    void reducedFrom_data() {
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("gtk");
        QTest::addColumn<QString>("kde");
        QTest::addColumn<bool>("reduced");
        QTest::newRow("nothing set") << "" << "" << "" << false;
        QTest::newRow("variable on") << "1" << "" << "" << true;
        // "0" is not blank, so the rule answers false before it reaches the GTK text that asks for
        // less motion.
        QTest::newRow("variable off wins over the desktop")
            << "0" << "[Settings]\ngtk-enable-animations=false\n" << "" << false;
        // The key stands on the third line with spaces around the equals sign, so this row needs
        // both the line-wise search and the trimming.
        QTest::newRow("gtk animations off") << "" << "[Settings]\ngtk-theme-name=Adwaita\ngtk-enable-animations = 0\n"
                                            << "" << true;
        QTest::newRow("gtk animations on") << "" << "[Settings]\ngtk-enable-animations=true\n" << "" << false;
        QTest::newRow("kde speed zero") << "" << "" << "[KDE]\nAnimationDurationFactor=0\n" << true;
        QTest::newRow("kde slow but moving") << "" << "" << "[KDE]\nAnimationDurationFactor=0.5\n" << false;
    }
    void reducedFrom() {
        QFETCH(QString, env);
        QFETCH(QString, gtk);
        QFETCH(QString, kde);
        QFETCH(bool, reduced);
        QCOMPARE(MotionPreference::reducedFrom(env, gtk, kde), reduced);
    }
};

QTEST_MAIN(TestMotionPreference)
#include "tst_motion_preference.moc"
