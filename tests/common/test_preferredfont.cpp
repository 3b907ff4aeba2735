/*
 * Checks that preferredFont keeps a family that is installed, matching the name without regard to
 * case, and otherwise returns the application's default font.
 */
#include "common/preferredfont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QTest>

class TestPreferredFont : public QObject
{
    Q_OBJECT

private slots:
    void installedFamilyIsKeptOtherwiseTheApplicationFont()
    {
        // The test set-up installs the DejaVu faces.
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("DejaVu Serif")));
        QCOMPARE(preferredFont(QStringLiteral("DejaVu Serif")).family(), QStringLiteral("DejaVu Serif"));
        // QFontInfo reports the face actually matched, so the lowercase request must resolve to
        // the installed DejaVu Serif.
        QCOMPARE(QFontInfo(preferredFont(QStringLiteral("dejavu serif"))).family(), QStringLiteral("DejaVu Serif"));

        const QFont missing = preferredFont(QStringLiteral("Ruvo No Such Face"));
        QCOMPARE(missing, QGuiApplication::font());
        QCOMPARE(missing.family(), QGuiApplication::font().family());
    }
};

QTEST_MAIN(TestPreferredFont)
#include "test_preferredfont.moc"
