// The certificate check over real TLS: a self-signed branch edge is accepted by its published
// fingerprint on its own origin only; certificates the system trusts pass whatever is pinned.

#include "tests/support/await.h"
#include "tests/support/fake_core.h"
#include "till/api/core_api.h"

#include <QSslConfiguration>
#include <QTest>

using namespace tolvu;
using tolvu::test::await;
using tolvu::test::FakeCore;
using tolvu::test::FakeResponse;

class TestPinnedClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void pinAppliesToItsOriginOnly_data();
    void pinAppliesToItsOriginOnly();
    void systemTrustedCertificatePassesWhateverIsPinned();

private:
    FakeCore edge_;
    QString fingerprint_;
};

void TestPinnedClient::initTestCase() {
    QVERIFY(edge_.listenTls());
    edge_.on("GET", "/api/v1/health", FakeResponse::json(200, R"({"ok":true})"));
    fingerprint_ = QString::fromLatin1(edge_.certificateSha256().toHex());
    QCOMPARE(certificateFingerprint(edge_.certificate()), fingerprint_);
}

void TestPinnedClient::pinAppliesToItsOriginOnly_data() {
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("pinnedFor");  // "%1": the edge's port
    QTest::addColumn<bool>("accepted");
    QTest::newRow("its own origin") << "pin" << "https://127.0.0.1:%1/api/v1" << true;
    QTest::newRow("its origin as a socket address") << "pin" << "wss://127.0.0.1:%1/api/v1/realtime" << true;
    QTest::newRow("another port") << "pin" << "https://127.0.0.1:1/api/v1" << false;
    QTest::newRow("another host name") << "pin" << "https://localhost:%1/api/v1" << false;
    QTest::newRow("written in upper case") << "PIN" << "https://127.0.0.1:%1/api/v1" << false;
    QTest::newRow("another certificate") << "other" << "https://127.0.0.1:%1/api/v1" << false;
    QTest::newRow("nothing pinned") << "" << "" << false;
}

void TestPinnedClient::pinAppliesToItsOriginOnly() {
    QFETCH(QString, pin);
    QFETCH(QString, pinnedFor);
    QFETCH(bool, accepted);
    const QString base = edge_.url(QStringLiteral("/api/v1")).toString();
    CoreApi api(base);  // a client of its own: no connection kept from another case
    int offline = 0;
    api.onOffline = [&offline] { ++offline; };
    // set after the client was made: read afresh at the check
    if (!pin.isEmpty()) {
        const QString text = pin == u"PIN" ? fingerprint_.toUpper() : pin == u"other" ? QString(64, u'a') : fingerprint_;
        api.setPinnedFingerprint(text, QString(pinnedFor).replace(QStringLiteral("%1"), QString::number(edge_.port())));
    }

    if (accepted) {
        QCOMPARE(await(api.get(QStringLiteral("/health"))).toObject().value(u"ok"), QJsonValue(true));
        return;
    }
    try {
        await(api.get(QStringLiteral("/health")));
        QFAIL("an unchecked certificate was accepted");
    } catch (const TransportError &e) {
        QCOMPARE(e.error(), QNetworkReply::SslHandshakeFailedError);
    }
    QCOMPARE(offline, 0);  // a refused certificate is not a lost server, and is not tried again
}

void TestPinnedClient::systemTrustedCertificatePassesWhateverIsPinned() {
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = saved;
    trusting.addCaCertificate(edge_.certificate());
    QSslConfiguration::setDefaultConfiguration(trusting);

    const QString base = edge_.url(QStringLiteral("/api/v1")).toString();
    CoreApi api(base, QString(64, u'b'));
    const bool ok = await(api.get(QStringLiteral("/health"))).toObject().value(u"ok").toBool();
    QSslConfiguration::setDefaultConfiguration(saved);
    QVERIFY(ok);
}

QTEST_GUILESS_MAIN(TestPinnedClient)
#include "test_pinned_client.moc"
