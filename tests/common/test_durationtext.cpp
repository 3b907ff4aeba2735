/*
 * Checks durationText on boundary values: under an hour it prints minutes and seconds, from 3600
 * on it adds hours, and the hour count wraps at 24, so 86405 seconds prints as 00:00:05.
 */
#include "common/durationtext.h"

#include <QTest>

class TestDurationText : public QObject
{
    Q_OBJECT

private slots:
    void formats_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0 << QStringLiteral("00:00");
        QTest::newRow("minute") << 61 << QStringLiteral("01:01");
        QTest::newRow("last short") << 3599 << QStringLiteral("59:59");
        QTest::newRow("one hour") << 3600 << QStringLiteral("01:00:00");
        QTest::newRow("wraps at a day") << 86400 + 5 << QStringLiteral("00:00:05");
    }

    void formats()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(durationText(seconds), text);
    }
};

QTEST_GUILESS_MAIN(TestDurationText)
#include "test_durationtext.moc"
