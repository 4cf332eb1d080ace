/*
 * End-to-end tests of Updater against a real HTTP server on loopback. ReleaseServer serves a
 * manifest and a package from a background thread. Each row publishes a manifest signed in its own
 * way, writes an old program into a temporary directory, and runs check with a connection that
 * agrees to install at once. The outcome comes from signal spies. The file on disk is then
 * checked: replaced only on success, still executable, and with nothing else beside it.
 */
#include "client/shell/update/updater.h"
#include "testsigner.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

#include <mutex>
#include <thread>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;

namespace {

// A release server on the loopback interface, answering from its own thread.
class ReleaseServer
{
public:
    // Registers both routes, binds a free loopback port, then listens on its own thread so the
    // test thread's Qt event loop stays free to drive the Updater.
    ReleaseServer()
    {
        // Builds one handler per route. Handlers run on the server thread and read the published
        // bytes under the mutex, because publish writes them from the test thread.
        auto serve = [this](const std::string &what) {
            return [this, what](const httplib::Request &, httplib::Response &res) {
                std::lock_guard lock(m_mutex);
                const QByteArray &body = what == "manifest" ? m_manifest : m_package;
                res.set_content(body.toStdString(), what == "manifest" ? "application/json"
                                                                       : "application/octet-stream");
            };
        };
        m_server.Get("/package/updater.json", serve("manifest"));
        m_server.Get("/pkg/mercavo", serve("package"));
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    // stop has to come before join; the listening thread only returns once the server is stopped.
    ~ReleaseServer()
    {
        m_server.stop();
        m_thread.join();
    }
    void publish(const QByteArray &manifest, const QByteArray &package)
    {
        std::lock_guard lock(m_mutex);
        m_manifest = manifest;
        m_package = package;
    }
    QUrl manifestUrl() const { return QUrl(u"http://127.0.0.1:%1/package/updater.json"_s.arg(m_port)); }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    QByteArray m_manifest;
    QByteArray m_package;
};

// One platform entry whose url is the exact path the server answers; version, platform and
// signature come from the row.
QByteArray manifestJson(const QString &version, const QString &platform, const QString &signature)
{
    const QJsonObject package{{u"url"_s, u"/pkg/mercavo"_s}, {u"signature"_s, signature}};
    return QJsonDocument(QJsonObject{{u"version"_s, version},
                                     {u"notes"_s, u"修复打印问题"_s},
                                     {u"pub_date"_s, u"2024-05-01T08:00:00Z"_s},
                                     {u"platforms"_s, QJsonObject{{platform, package}}}})
        .toJson();
}

// Which of the three ending signals a row expects.
enum class Outcome { Installed, UpToDate, Failed };

} // namespace

// Both enums travel through QTest data columns, so they need metatype declarations.
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(mercavo::Updater::Failure)

class TestUpdater : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QSignalSpy records failed's Failure argument only if that type is registered at run time.
    void initTestCase() { qRegisterMetaType<Updater::Failure>(); }

    void endToEnd_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("signedByOurKey");
        QTest::addColumn<bool>("signsServedPackage");
        QTest::addColumn<QByteArray>("rawManifest"); // replaces the manifest when set
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<Updater::Failure>("failure");
        QTest::addColumn<QString>("signedAs"); // the version in the signature; empty: the announced one

        const auto ok = Updater::Failure::Busy; // unused for rows that do not fail
        QTest::newRow("newer, good signature") << u"1.5.10"_s << u"linux-x86_64"_s << true << true
                                               << QByteArray() << true << Outcome::Installed << ok << QString();
        QTest::newRow("signature of another file") << u"1.5.6"_s << u"linux-x86_64"_s << true << false
                                                   << QByteArray() << true << Outcome::Failed
                                                   << Updater::Failure::BadSignature << QString();
        QTest::newRow("signed by another key") << u"1.5.6"_s << u"linux-x86_64"_s << false << true
                                               << QByteArray() << true << Outcome::Failed
                                               << Updater::Failure::BadSignature << QString();
        QTest::newRow("same version") << u"1.5.5"_s << u"linux-x86_64"_s << true << true << QByteArray()
                                      << true << Outcome::UpToDate << ok << QString();
        QTest::newRow("other platform only") << u"1.5.6"_s << u"windows-x86_64"_s << true << true
                                             << QByteArray() << true << Outcome::Failed
                                             << Updater::Failure::NoPackage << QString();
        QTest::newRow("broken manifest") << u"1.5.6"_s << u"linux-x86_64"_s << true << true
                                         << QByteArray("<html>502</html>") << true << Outcome::Failed
                                         << Updater::Failure::BadManifest << QString();
        // The signature covers the served bytes with our key but names 1.5.4 while the manifest
        // announces 1.5.10, so the signed version must match too.
        QTest::newRow("older signed package announced as newer")
            << u"1.5.10"_s << u"linux-x86_64"_s << true << true << QByteArray() << true << Outcome::Failed
            << Updater::Failure::BadSignature << u"1.5.4"_s;
        // Unreachable rows point the request at a port that was just released.
        QTest::newRow("server unreachable") << u"1.5.6"_s << u"linux-x86_64"_s << true << true
                                            << QByteArray() << false << Outcome::Failed
                                            << Updater::Failure::Network << QString();
    }
    void endToEnd()
    {
        QFETCH(QString, version);
        QFETCH(QString, platform);
        QFETCH(bool, signedByOurKey);
        QFETCH(bool, signsServedPackage);
        QFETCH(QByteArray, rawManifest);
        QFETCH(bool, reachable);
        QFETCH(Outcome, outcome);
        QFETCH(Updater::Failure, failure);

        // The updater is given only ours; theirs signs the rows that must fail for the wrong key.
        const testsigner::Key ours = testsigner::makeKey();
        const testsigner::Key theirs = testsigner::makeKey();
        const QByteArray oldProgram("#!/bin/sh\necho 1.5.5\n");
        // The served program contains the version, and rows with signsServedPackage false sign
        // other bytes, so such a signature can't match the download.
        const QByteArray newProgram("#!/bin/sh\necho " + version.toLatin1() + "\n");
        QFETCH(QString, signedAs);
        const QString signature = testsigner::signatureField(
            signsServedPackage ? newProgram : QByteArray("something else"), signedByOurKey ? ours : theirs,
            signedAs.isEmpty() ? version : signedAs);

        ReleaseServer server;
        server.publish(rawManifest.isEmpty() ? manifestJson(version, platform, signature) : rawManifest,
                       newProgram);
        QUrl url = server.manifestUrl();
        // Listening reserves a free loopback port; once closed leaves scope the port is free
        // again, so the request gets a connection error instead of a reply.
        if (!reachable) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            url.setPort(closed.serverPort());
        } // closed now: nothing listens there

        QTemporaryDir installDir;
        const QString target = installDir.filePath(u"mercavo"_s);
        {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(oldProgram);
        }
        // Owner-only read, write and execute, so the later check shows whether an install keeps
        // the executable bit.
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        Updater updater(testsigner::publicKeySetting(ours));
        updater.setTargetExecutable(target);
        // Kept below the 15000 wait further down, so a stalled transfer should end in a signal
        // before the test gives up.
        updater.setTransferTimeout(10000);
        QSignalSpy available(&updater, &Updater::updateAvailable);
        QSignalSpy upToDate(&updater, &Updater::upToDate);
        QSignalSpy installed(&updater, &Updater::installed);
        QSignalSpy failed(&updater, &Updater::failed);
        // The consent dialog's place: agree at once.
        connect(&updater, &Updater::updateAvailable, &updater, &Updater::downloadAndInstall);

        // 1.5.5 is the running version, so 1.5.5 gives upToDate and newer versions give
        // updateAvailable. The platform is linux-x86_64, so the windows-only row finds no package.
        updater.check(url, u"1.5.5"_s, u"linux-x86_64"_s);
        // Waits for any ending signal while the event loop runs, which is what lets the network
        // replies be processed.
        QTRY_VERIFY_WITH_TIMEOUT(installed.count() + upToDate.count() + failed.count() > 0, 15000);

        switch (outcome) {
        case Outcome::Installed:
            QCOMPARE(available.count(), 1);
            // updateAvailable carries the version first and the notes second.
            QCOMPARE(available.at(0).at(0).toString(), version);
            QCOMPARE(available.at(0).at(1).toString(), u"修复打印问题"_s);
            QCOMPARE(installed.at(0).at(0).toString(), target);
            break;
        case Outcome::UpToDate:
            QCOMPARE(available.count(), 0);
            break;
        case Outcome::Failed:
            QCOMPARE(failed.count(), 1);
            QCOMPARE(failed.at(0).at(0).value<Updater::Failure>(), failure);
            QCOMPARE(installed.count(), 0);
            break;
        }

        QFile result(target);
        QVERIFY(result.open(QIODevice::ReadOnly));
        // On every failed or up-to-date row the old bytes must be intact, so nothing may be
        // written over the program before verification passes.
        QCOMPARE(result.readAll(), outcome == Outcome::Installed ? newProgram : oldProgram);
        QVERIFY(QFileInfo(target).isExecutable());
        // Nothing half-written is left beside the program.
        QCOMPARE(QDir(installDir.path()).entryList(QDir::Files), QStringList{u"mercavo"_s});
    }

    // An unreadable public key setting fails at once: failed is counted straight after check with
    // no waiting, and the user is never asked.
    void unusableKeyNeverAsks()
    {
        Updater updater(u"not a key"_s);
        QSignalSpy failed(&updater, &Updater::failed);
        QSignalSpy available(&updater, &Updater::updateAvailable);
        updater.check(QUrl(u"http://127.0.0.1:1/package/updater.json"_s), u"1.5.5"_s);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).value<Updater::Failure>(), Updater::Failure::BadPublicKey);
        QCOMPARE(available.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestUpdater)
#include "tst_updater.moc"
