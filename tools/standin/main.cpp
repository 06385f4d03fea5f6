// tolvu_standin: the demo network's stand-in server on this machine.
//   tolvu_standin [--port N] [--host 127.0.0.1]

#include "tools/standin/standin_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>

#include <cstdio>

// Reads the options, fills a demo network, starts the server and then logs requests until the
// event loop ends. Bad arguments end it with code 2 before a server exists, and a port that cannot
// be opened ends it with 1. The preorders are added before listening starts; the shift orders and
// what was left open come after it.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tolvu_standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The demo network's stand-in server."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: a free one)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption hostOption(QStringLiteral("host"), QStringLiteral("Address to listen on."),
                                        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption ordersOption(QStringLiteral("shift-orders"),
                                          QStringLiteral("Start with a demo shift of orders at the demo branch."));
    parser.addOption(portOption);
    parser.addOption(hostOption);
    parser.addOption(ordersOption);
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    const QHostAddress host(parser.value(hostOption));
    // toUInt() refuses text and negative numbers, while 65536 parses and has to be caught here, or
    // the cast to quint16 would turn it into 0. A host name gives a null address, as QHostAddress
    // parses and does not look names up.
    if (!portOk || port > 65535 || host.isNull()) {
        std::fprintf(stderr, "tolvu_standin: a port from 0 to 65535 and an IP address are needed\n");
        return 2;
    }

    tolvu::standin::StandinServer server;
    server.addDemoPreorders();
    if (!server.start(host, quint16(port))) {
        std::fprintf(stderr, "tolvu_standin: cannot listen on %s:%u\n", qPrintable(host.toString()), port);
        return 1;
    }
    if (parser.isSet(ordersOption)) server.placeShiftOrders();
    server.seedLeftOpen();
    if (!host.isLoopback())
        std::fprintf(stderr, "tolvu_standin: warning: the demo sign-in data is public; listen on 127.0.0.1 only\n");
    std::printf("%s\n", qPrintable(server.banner()));
    // Output to a pipe is held back in a buffer, so the banner and each log line are flushed for a
    // reader to see them at once.
    std::fflush(stdout);
    QObject::connect(&server, &tolvu::standin::StandinServer::requestLogged, [](const QString &line) {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    });
    return app.exec();
}
