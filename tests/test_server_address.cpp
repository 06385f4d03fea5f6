// Typed server addresses into base addresses, and which hosts count as inside the branch.

#include "till/api/server_address.h"
#include "till/core/exceptions.h"
#include "till/i18n/strings.h"

#include <QTest>

using namespace tolvu;

class TestServerAddress : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void normalizes_data();
    void normalizes();
    void refusesWithATextForTheCashier_data();
    void refusesWithATextForTheCashier();
    void localHosts_data();
    void localHosts();
};

void TestServerAddress::normalizes_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("base");
    QTest::newRow("bare LAN address") << "192.168.1.20"
                                      << "http://192.168.1.20:3000/api/v1";
    QTest::newRow("LAN address with its port") << "192.168.1.20:8080"
                                               << "http://192.168.1.20:8080/api/v1";
    QTest::newRow("blanks and final slashes") << "  192.168.1.20/// \t"
                                              << "http://192.168.1.20:3000/api/v1";
    QTest::newRow("loopback name") << "localhost"
                                   << "http://localhost:3000/api/v1";
    QTest::newRow("loopback name typed with http") << "http://localhost"
                                                   << "http://localhost/api/v1";
    QTest::newRow("branch name") << "pos.lan"
                                 << "http://pos.lan:3000/api/v1";
    QTest::newRow("public host") << "core.example.kz"
                                 << "https://core.example.kz/api/v1";
    QTest::newRow("public host with a path") << "https://core.example.kz/api/v2/"
                                             << "https://core.example.kz/api/v2";
    QTest::newRow("upper-case scheme") << "HTTPS://Core.Example.kz"
                                       << "https://core.example.kz/api/v1";
    QTest::newRow("https to a LAN host keeps no port") << "https://10.0.0.5"
                                                       << "https://10.0.0.5/api/v1";
    QTest::newRow("IPv6 link-local") << "[fe80::1]"
                                     << "http://[fe80::1]:3000/api/v1";
    QTest::newRow("dot segments resolved") << "https://core.example.kz/api/v2/../v1"
                                           << "https://core.example.kz/api/v1";
    QTest::newRow("single dots dropped") << "https://core.example.kz/./api/./v2/."
                                         << "https://core.example.kz/api/v2";
    QTest::newRow("encoded dots resolved too") << "https://core.example.kz/api/%2E%2e/v3"
                                               << "https://core.example.kz/v3";
    QTest::newRow("dots up to nothing") << "192.168.1.20/api/.."
                                        << "http://192.168.1.20:3000/api/v1";
    QTest::newRow("dots above the root") << "https://core.example.kz/../../api/v1"
                                         << "https://core.example.kz/api/v1";
    QTest::newRow("an encoded slash stays") << "https://core.example.kz/a%2Fb"
                                            << "https://core.example.kz/a%2Fb";
}

void TestServerAddress::normalizes() {
    QFETCH(QString, typed);
    QFETCH(QString, base);
    QCOMPARE(normalizeServerUrl(typed), base);
    // what is stored reads back as itself
    QCOMPARE(normalizeServerUrl(base), base);
}

void TestServerAddress::refusesWithATextForTheCashier_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("kazakh");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "  / " << false << "Укажите адрес компьютера филиала";
    QTest::newRow("empty, Kazakh") << "" << true << "Филиал компьютерінің мекенжайын көрсетіңіз";
    QTest::newRow("ftp") << "ftp://pos" << false
                         << "Это не похоже на адрес компьютера филиала. Проверьте его у администратора";
    QTest::newRow("no host") << "https://:8080" << false
                             << "Это не похоже на адрес компьютера филиала. Проверьте его у администратора";
    QTest::newRow("a blank inside") << "pos lan" << false
                                    << "Это не похоже на адрес компьютера филиала. Проверьте его у администратора";
    const QString bad = QStringLiteral("Это не похоже на адрес компьютера филиала. Проверьте его у администратора");
    QTest::newRow("user and password") << "https://admin:secret@core.example.kz" << false << bad;
    QTest::newRow("user and password, no scheme") << "admin:secret@192.168.1.20" << false << bad;
    QTest::newRow("an empty user part") << "https://@core.example.kz/api/v1" << false << bad;
    QTest::newRow("a fragment") << "https://core.example.kz/api/v1#main" << false << bad;
    QTest::newRow("an empty fragment, no scheme") << "pos.lan#" << false << bad;
    QTest::newRow("plain http to a public host")
        << "http://core.example.kz" << false
        << "Без защищённого подключения можно работать только с компьютером внутри филиала. Проверьте адрес у "
           "администратора";
    QTest::newRow("plain http to a public host, Kazakh")
        << "http://203.0.113.5" << true
        << "Қорғалған қосылымсыз тек филиал ішіндегі компьютермен жұмыс істеуге болады. Мекенжайды әкімшіден "
           "тексеріңіз";
}

void TestServerAddress::refusesWithATextForTheCashier() {
    QFETCH(QString, typed);
    QFETCH(bool, kazakh);
    QFETCH(QString, text);
    try {
        const QString base = normalizeServerUrl(typed, stringsFor(kazakh ? u"kk" : u"ru"));
        QFAIL(qPrintable(QStringLiteral("accepted as ") + base));
    } catch (const FormatError &e) {
        QCOMPARE(e.message(), text);
    }
}

void TestServerAddress::localHosts_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("local");
    const QStringList local{"pos",         "POS.LAN",     "pos.local.", "till.home.arpa", "edge.internal",
                            "localhost",   "10.1.2.3",    "127.0.0.1",  "172.16.0.1",     "172.31.0.1",
                            "192.168.0.9", "169.254.1.1", "100.64.0.1", "100.127.0.1",    "[fe80::1%eth0]",
                            "::1",         "fd12::7",     "[fc00::1]",  "febf::1",        "10.300.1.1"};
    const QStringList remote{"172.32.0.1",  "172.15.0.1",      "100.128.0.1",        "100.63.0.1",
                             "203.0.113.5", "8.8.8.8",         "core.example.kz",    "[2001:db8::1]",
                             "fec0::1",     "::ffff:10.0.0.1", "pos.lan.example.kz", "::2",
                             "１０.1.2.3"};
    for (const QString &h : local) QTest::newRow(qPrintable(h)) << h << true;
    for (const QString &h : remote) QTest::newRow(qPrintable(h)) << h << false;
}

void TestServerAddress::localHosts() {
    QFETCH(QString, host);
    QFETCH(bool, local);
    QCOMPARE(isLocalHost(host), local);
}

QTEST_GUILESS_MAIN(TestServerAddress)
#include "test_server_address.moc"
