// zorvik-testpeer: a stand-in for the peer analysis program, to check the peer link by hand.
// Listens on the loopback interface, prints every line it receives ("< line") and every answer
// ("> line"), and answers the load and analysis commands with "ISBUSY 1" and, after a delay,
// "ISBUSY 0 COMMAND"; or misbehaves as asked.
#include "peerserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

// A line as a terminal can show it: control bytes escaped, very long lines shortened.
QByteArray printable(const QByteArray &line)
{
    // At most 200 bytes are shown; when the line is cut, its full length in bytes is appended.
    constexpr qsizetype shown = 200;
    QString text;
    // Each byte is one Latin-1 character. C0 controls, DEL and the C1 range 0x7f..0x9f become \xNN
    // with two hex digits, so a tab shows as \x09.
    for (qsizetype i = 0; i < qMin(line.size(), shown); ++i) {
        const uchar c = uchar(line.at(i));
        // A backslash in the data is doubled so that it cannot be mistaken for one of these
        // escapes.
        if (c == '\r')
            text += QLatin1String("\\r");
        else if (c == '\\')
            text += QLatin1String("\\\\");
        else if (c < 0x20 || (c >= 0x7f && c < 0xa0))
            text += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
        else
            text += QLatin1Char(char(c)); // Latin-1, as the link sends it
    }
    if (line.size() > shown)
        text += QStringLiteral("... (%1 bytes)").arg(line.size());
    // Converted to the local encoding so that printf shows it as the terminal expects.
    return text.toLocal8Bit();
}

void printLine(const char *direction, const QByteArray &line, const char *note = "")
{
    std::printf("%s %s%s\n", direction, printable(line).constData(), note);
    // Flushed after each line so that output piped to a file or another program appears at once.
    std::fflush(stdout);
}

void printAnswer(const QByteArray &bytes)
{
    // One answer can hold several lines, so it is split at line feeds.
    QList<QByteArray> lines = bytes.split('\n');
    const QByteArray last = lines.takeLast(); // empty when the bytes end with a line feed
    for (const QByteArray &line : std::as_const(lines))
        printLine(">", line);
    // A trailing piece without a line feed, as Garbage mode sends one, is printed with a note.
    if (!last.isEmpty())
        printLine(">", last, "   (no line feed)");
}

int fail(const QString &message)
{
    std::fprintf(stderr, "zorvik-testpeer: %s\n", qPrintable(message));
    // Exit status 2 for every usage or start-up failure.
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zorvik-testpeer"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A stand-in for the peer analysis program on this machine (loopback only).\n"
        "Prints each line it receives as \"< line\" and each answer as \"> line\".\n"
        "Answers LOAD_I1_FILES, LOAD_I1_FILES_OF_PATTERN and ANALYZER_EXEC_2DA with\n"
        "\"ISBUSY 1\" and, after the delay, \"ISBUSY 0 COMMAND\".\n\n"
        "Modes: normal   answer as above\n"
        "       silent   never answer (the link stays busy)\n"
        "       garbage  answer junk, an overlong line, bad ISBUSY flags, no line feed\n"
        "       drop     close the connection on each command"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (default 6078)."),
                                        QStringLiteral("N"), QStringLiteral("6078"));
    const QCommandLineOption delayOption(
        QStringLiteral("delay"),
        QStringLiteral("Milliseconds between \"ISBUSY 1\" and \"ISBUSY 0\" (default 200)."),
        QStringLiteral("MS"), QStringLiteral("200"));
    const QCommandLineOption modeOption(
        QStringLiteral("mode"), QStringLiteral("normal, silent, garbage or drop (default normal)."),
        QStringLiteral("MODE"), QStringLiteral("normal"));
    parser.addOptions({portOption, delayOption, modeOption});
    parser.process(app);
    // The program takes options only.
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments()[0]));

    bool ok = false;
    const int port = parser.value(portOption).toInt(&ok);
    // Checked before the narrowing to quint16 in listen. Port 0 is allowed and takes any free
    // port.
    if (!ok || port < 0 || port > 65535)
        return fail(
            QStringLiteral("--port wants a port number, not %1").arg(parser.value(portOption)));
    const int delay = parser.value(delayOption).toInt(&ok);
    // A delay of 0 is allowed, and then both ISBUSY lines go out at once.
    if (!ok || delay < 0)
        return fail(
            QStringLiteral("--delay wants milliseconds, not %1").arg(parser.value(delayOption)));
    PeerServer peer;
    // modeFromName writes straight into peer.mode; an unknown name ends the program.
    if (!PeerServer::modeFromName(parser.value(modeOption), peer.mode))
        return fail(QStringLiteral("no mode named %1").arg(parser.value(modeOption)));
    peer.replyDelay = delay;

    // The line arrives as a QString and is turned back into Latin-1 bytes for printing. Using peer
    // as the context object ties each connection's lifetime to it.
    QObject::connect(&peer, &PeerServer::lineReceived, &peer,
                     [](const QString &line) { printLine("<", line.toLatin1()); });
    // bytesSent carries the raw bytes with their line feeds, which printAnswer splits.
    QObject::connect(&peer, &PeerServer::bytesSent, &peer, &printAnswer);
    QObject::connect(&peer, &PeerServer::clientConnected, &peer,
                     [] { std::fprintf(stderr, "zorvik-testpeer: a client connected\n"); });
    QObject::connect(&peer, &PeerServer::clientDisconnected, &peer,
                     [] { std::fprintf(stderr, "zorvik-testpeer: a client disconnected\n"); });

    if (!peer.listen(quint16(port)))
        return fail(
            QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(port).arg(peer.errorString()));
    // Prints peer.port() rather than port, so with --port 0 it shows the port actually taken.
    std::fprintf(stderr, "zorvik-testpeer: listening on 127.0.0.1:%d, mode %s, delay %d ms\n",
                 int(peer.port()), qPrintable(PeerServer::modeName(peer.mode)), delay);
    // Nothing here calls quit, so the program serves until its process is ended.
    return app.exec();
}
