#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// `cmake --install` of this build tree into a temporary prefix: the tree a package would ship,
// and the installed player started from it, away from the build tree, finding its plug-ins.
class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void programAndPluginsSitTogether();
    void desktopEntryPointsAtWhatIsInstalled();
    void metainfoIsValid();
    void installedPlayerStartsWithItsPlugins();

private:
    QString installed(const QString &relative) const { return prefix.filePath(relative); }
    QMap<QString, QString> desktopEntry() const;

    std::unique_ptr<TestEnvironment> env;
    QTemporaryDir prefix;
};

void TestInstall::initTestCase()
{
    env = std::make_unique<TestEnvironment>();
    QVERIFY(prefix.isValid());
    QProcess install;
    install.start(QStringLiteral("cmake"), {QStringLiteral("--install"), QStringLiteral(RUVO_BUILD_DIR),
                                            QStringLiteral("--prefix"), prefix.path()});
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
             install.readAllStandardError().constData());
}

void TestInstall::programAndPluginsSitTogether()
{
    const QFileInfo program(installed(QStringLiteral("lib/ruvo/ruvo")));
    QVERIFY(program.isFile() && program.isExecutable());
    const QFileInfo link(installed(QStringLiteral("bin/ruvo")));
    QVERIFY(link.isSymLink());
    QCOMPARE(link.canonicalFilePath(), program.canonicalFilePath());
    // Relative, so that the tree still works when a package manager or DESTDIR moves it.
    char target[4096] = {};
    QVERIFY(::readlink(QFile::encodeName(link.filePath()).constData(), target, sizeof target - 1) > 0);
    QCOMPARE(QString::fromLocal8Bit(target), QStringLiteral("../lib/ruvo/ruvo"));

    const QStringList plugins =
        QDir(installed(QStringLiteral("lib/ruvo/ext"))).entryList({QStringLiteral("*.so")}, QDir::Files);
    const QStringList built =
        QDir(QStringLiteral(RUVO_BUILD_DIR "/ext")).entryList({QStringLiteral("*.so")}, QDir::Files);
    QVERIFY(!built.isEmpty());
    QCOMPARE(plugins, built);

    const QStringList translations =
        QDir(QStringLiteral(RUVO_BUILD_DIR)).entryList({QStringLiteral("ruvo_*.qm")}, QDir::Files);
    for (const QString &name : translations)
        QVERIFY2(QFile::exists(installed(QStringLiteral("lib/ruvo/") + name)), qPrintable(name));
}

QMap<QString, QString> TestInstall::desktopEntry() const
{
    QMap<QString, QString> keys;
    QFile file(installed(QStringLiteral("share/applications/ruvo.desktop")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (lines.value(0) != QLatin1String("[Desktop Entry]"))
        return keys;
    for (const QString &line : lines.mid(1)) {
        const int equals = int(line.indexOf(QLatin1Char('=')));
        if (equals > 0)
            keys.insert(line.left(equals), line.mid(equals + 1));
    }
    return keys;
}

void TestInstall::desktopEntryPointsAtWhatIsInstalled()
{
    const QMap<QString, QString> entry = desktopEntry();
    QCOMPARE(entry.value(QStringLiteral("Type")), QStringLiteral("Application"));
    QCOMPARE(entry.value(QStringLiteral("Name")), QStringLiteral("Ruvo"));
    // Desktops start the program from their search path, i.e. <prefix>/bin.
    QCOMPARE(entry.value(QStringLiteral("Exec")), QStringLiteral("ruvo"));
    QVERIFY(QFileInfo(installed(QStringLiteral("bin/ruvo"))).isExecutable());
    const QString icon = entry.value(QStringLiteral("Icon"));
    QCOMPARE(icon, QStringLiteral("ruvo"));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString path = installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(icon));
        const QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.size(), QSize(size, size));
    }
    QVERIFY(QFile::exists(installed(QStringLiteral("share/icons/hicolor/scalable/apps/ruvo.svg"))));
    for (const QString &category :
         entry.value(QStringLiteral("Categories")).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        QVERIFY2(QRegularExpression(QStringLiteral("^[A-Za-z]+$")).match(category).hasMatch(), qPrintable(category));
}

void TestInstall::metainfoIsValid()
{
    const QString metainfo = installed(QStringLiteral("share/metainfo/ruvo.metainfo.xml"));
    QVERIFY(QFile::exists(metainfo));
    if (QStandardPaths::findExecutable(QStringLiteral("appstreamcli")).isEmpty())
        QSKIP("appstreamcli is not installed.");
    QProcess validate;
    validate.start(QStringLiteral("appstreamcli"),
                   {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--no-color"), metainfo});
    QVERIFY(validate.waitForFinished(60000));
    // The one remark we accept: the id is the plain "ruvo" of the desktop entry and the media
    // controls, not a reverse domain name.
    const QStringList remarks = QString::fromUtf8(validate.readAllStandardOutput())
                                    .split(QLatin1Char('\n'))
                                    .filter(QRegularExpression(QStringLiteral("^[EW]: ")));
    for (const QString &remark : remarks)
        QVERIFY2(remark.contains(QLatin1String("cid-desktopapp-is-not-rdns")), qPrintable(remark));
}

void TestInstall::installedPlayerStartsWithItsPlugins()
{
    QTemporaryDir work;
    QTemporaryDir tmp;
    QProcess player;
    player.setWorkingDirectory(work.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("RUVO_AUDIO"), QStringLiteral("null"));
    // A temporary and a runtime directory of its own keep its single-instance segment and socket
    // apart from any other player a test runs at the same time; no session bus keeps its
    // media-control name apart too.
    environment.insert(QStringLiteral("TMPDIR"), tmp.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp.path());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + tmp.filePath(QStringLiteral("none")));
    player.setProcessEnvironment(environment);
    player.start(installed(QStringLiteral("bin/ruvo")), {});
    QVERIFY(player.waitForStarted());

    // Its song database in the working directory shows that it is up; the mapped plug-ins, that it
    // found them beside the installed program rather than in the build tree.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(work.filePath(QStringLiteral("rurediriru"))), 20000);
    const QString ext = QFileInfo(installed(QStringLiteral("lib/ruvo/ext"))).canonicalFilePath() + QLatin1Char('/');
    const auto mapsMention = [&player](const QString &text) {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(player.processId()));
        return maps.open(QIODevice::ReadOnly) && QString::fromUtf8(maps.readAll()).contains(text);
    };
    QTRY_VERIFY_WITH_TIMEOUT(mapsMention(ext), 20000);
    QVERIFY(!mapsMention(QStringLiteral(RUVO_BUILD_DIR "/ext/")));
    QCOMPARE(player.state(), QProcess::Running);

    player.terminate();
    if (!player.waitForFinished(20000)) {
        player.kill();
        player.waitForFinished();
    }
}

QTEST_GUILESS_MAIN(TestInstall)
#include "test_install.moc"
