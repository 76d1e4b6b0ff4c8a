/*
 * Turns the command line into a ServiceConfig, starts the Service with it and then hands control
 * to the Qt event loop. Settings that fail the checks end the process with code 2, and a service
 * that cannot start ends it with code 1. Once the service is up, a LISTENING line on stdout gives
 * the port, while error text goes to stderr.
 */
#include "service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varnel-devservice"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local course service for development and tests."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port (0 = any free port)."),
                                        QStringLiteral("N"), QStringLiteral("8443"));
    const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Data folder."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption devOption(
        QStringLiteral("dev-dir"), QStringLiteral("Generated development files."), QStringLiteral("DEVDIR"));
    const QCommandLineOption fixtureOption(QStringLiteral("fixture"),
                                           QStringLiteral("Seed data for a new folder."),
                                           QStringLiteral("FILE"), QStringLiteral(LMS_DEVSERVICE_FIXTURE));
    const QCommandLineOption ttlOption(QStringLiteral("access-ttl"), QStringLiteral("Access token lifetime."),
                                       QStringLiteral("SECONDS"), QStringLiteral("900"));
    const QCommandLineOption bindOption(QStringLiteral("bind"), QStringLiteral("Address to listen on."),
                                        QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1"));
    parser.addOptions({portOption, dataOption, devOption, fixtureOption, ttlOption, bindOption});
    // Prints the help or an option error and exits by itself, so the code below runs just for a
    // command line that parsed.
    parser.process(app);

    QTextStream err(stderr);
    lms::dev::ServiceConfig config;
    bool ok = true;
    config.port = static_cast<quint16>(parser.value(portOption).toUInt(&ok));
    config.dataDir = parser.value(dataOption);
    config.devDir = parser.value(devOption);
    config.fixturePath = parser.value(fixtureOption);
    // Text that is not a number gives 0 here, which the accessTtl <= 0 test below rejects.
    config.accessTtl = parser.value(ttlOption).toLongLong();
    // Takes a numeric address; a host name such as localhost gives a null address and ends in the
    // usage text.
    config.bind = QHostAddress(parser.value(bindOption));
    if (!ok || config.dataDir.isEmpty() || config.devDir.isEmpty() || config.accessTtl <= 0 ||
        config.bind.isNull()) {
        err << "usage: varnel-devservice --port N --data DIR --dev-dir DEVDIR [--fixture FILE] "
               "[--access-ttl SECONDS] [--bind 127.0.0.1]\n";
        return 2;
    }

    lms::dev::Service service(config);
    QString error;
    if (!service.start(&error)) {
        err << "varnel-devservice: " << error << Qt::endl;
        return 1;
    }
    // Asks the service and not the config, because with --port 0 the real port is known after the
    // start.
    std::printf("LISTENING %u\n", static_cast<unsigned>(service.port()));
    // A piped stdout is block buffered, so without the flush the line could stay unseen while
    // exec() runs.
    std::fflush(stdout);
    return app.exec();
}
