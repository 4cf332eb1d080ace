// The built desktop program, run as a user or a script runs it: its command
// line and how quickly it is gone once its window closes.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString Program = QStringLiteral(MERCAVO_CLIENT_PROGRAM);

struct Ran {
    int code = -1;
    QString out, err;
};

Ran run(const QStringList &args)
{
    QProcess p;
    p.start(Program, args);
    Ran r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
} // namespace

class TestProgram : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void commandLine_data();
    void commandLine();
    void goneSoonAfterQuitting();
    void installsDesktopEntryAndIcons();
};

void TestProgram::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("onStdout");
    QTest::addColumn<QStringList>("says");
    const QStringList usage{u"--server <URL>"_s, u"--data-dir <DIR>"_s, u"--no-update"_s};
    QTest::newRow("help") << QStringList{u"--help"_s} << 0 << true << usage;
    QTest::newRow("version") << QStringList{u"--version"_s} << 0 << true << QStringList{u"1.5.5"_s};
    QTest::newRow("unknown option") << QStringList{u"--bogus"_s} << 2 << false << (QStringList{u"bogus"_s} + usage);
    QTest::newRow("value missing") << QStringList{u"--data-dir"_s} << 2 << false
                                   << (QStringList{u"data-dir"_s} + usage);
    QTest::newRow("stray argument") << QStringList{u"stray"_s} << 2 << false << (QStringList{u"stray"_s} + usage);
    // Qt's own options are Qt's: they pass through untouched.
    QTest::newRow("Qt options") << QStringList{u"-platform"_s, u"offscreen"_s, u"-style"_s, u"Fusion"_s, u"--version"_s}
                                << 0 << true << QStringList{u"1.5.5"_s};
}

void TestProgram::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(bool, onStdout);
    QFETCH(QStringList, says);
    const Ran r = run(args);
    QVERIFY2(r.code == code, qPrintable(u"exit %1\n%2%3"_s.arg(r.code).arg(r.out, r.err)));
    const QString text = onStdout ? r.out : r.err;
    for (const QString &s : says)
        QVERIFY2(text.contains(s), qPrintable(s + u" not in:\n"_s + text));
}

// The sign-in page is up, its calls to the embedded back end made; then the
// program quits the way a closed window quits it. Its process must be gone
// well before a user could start it again. (The time is bounded loosely: a
// lingering back end kept the process for seconds.)
void TestProgram::goneSoonAfterQuitting()
{
    QTemporaryDir dir;
    QProcess p;
    p.start(Program, {u"--data-dir"_s, dir.path(), u"--time-startup"_s});
    QVERIFY(p.waitForStarted());
    QElapsedTimer sinceQuit;
    QTRY_VERIFY_WITH_TIMEOUT(p.canReadLine() || p.state() == QProcess::NotRunning, 60000);
    sinceQuit.start();
    const QByteArray line = p.readLine();
    QVERIFY2(line.startsWith("startup-ms:"), line.constData());
    // A quick exit may be over before we start waiting: that counts as gone.
    QVERIFY(p.state() == QProcess::NotRunning || p.waitForFinished(30000));
    const qint64 ms = sinceQuit.elapsed();
    qInfo("process gone %lld ms after quitting", static_cast<long long>(ms));
    QCOMPARE(p.exitCode(), 0);
    QVERIFY2(ms < 2500, qPrintable(u"%1 ms"_s.arg(ms)));
}

// The build's install step puts the program where the desktop finds it: the
// entry with the product's name, and the icon in every size it asks for.
void TestProgram::installsDesktopEntryAndIcons()
{
    QTemporaryDir prefix;
    QProcess install;
    install.start(QStringLiteral(MERCAVO_CMAKE),
        {u"--install"_s, QStringLiteral(MERCAVO_BUILD_DIR), u"--prefix"_s, prefix.path()});
    QVERIFY(install.waitForFinished(60000));
    QVERIFY2(install.exitCode() == 0, install.readAllStandardError().constData());
    const QDir root(prefix.path());
    QVERIFY(QFileInfo(root.filePath(u"bin/mercavo"_s)).isExecutable());
    QFile entry(root.filePath(u"share/applications/mercavo.desktop"_s));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(entry.readAll()).split(u'\n');
    for (const QString &line : {u"Name=DaduredAD端"_s, u"Exec=mercavo"_s, u"Icon=mercavo"_s, u"Type=Application"_s})
        QVERIFY2(lines.contains(line), qPrintable(line));
    for (int px : {16, 24, 32, 48, 64, 128, 256}) {
        const QString file = root.filePath(u"share/icons/hicolor/%1x%1/apps/mercavo.png"_s.arg(px));
        QCOMPARE(QImageReader(file).size(), QSize(px, px));
    }
    QVERIFY(QFile::exists(root.filePath(u"share/icons/hicolor/scalable/apps/mercavo.svg"_s)));
}

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
