/*
 * Plays the peer side of a line-based TCP protocol on localhost for tests. Each accepted socket
 * gets a receive buffer in rxBuffers. Incoming bytes are split into newline-ended lines, which are
 * recorded, announced and, when they start with a peer command, answered according to the current
 * mode. A socket leaves the table when it disconnects, so the table's keys are the live clients.
 */
#include "peerserver.h"

#include <QTcpSocket>
#include <QTimer>

#include <iterator>

namespace {

// Indexed by Mode: the order must match the enum for modeFromName and modeName.
const char *const modeNames[] = {"normal", "silent", "garbage", "drop"};

bool isPeerCommand(const QString &word)
{
    return word.startsWith(QLatin1String("LOAD_I1_FILES"))
        || word == QLatin1String("ANALYZER_EXEC_2DA");
}

} // namespace

PeerServer::PeerServer(QObject *parent) : QObject(parent)
{
    connect(&server, &QTcpServer::newConnection, this, &PeerServer::takeConnections);
}

PeerServer::~PeerServer()
{
    server.close();
    // The sockets are the server's children and go with it; they must not report to this
    // half-destroyed object on their way.
    const QList<QTcpSocket *> sockets = server.findChildren<QTcpSocket *>();
    for (QTcpSocket *socket : sockets)
        socket->disconnect(this);
}

bool PeerServer::listen(quint16 port)
{
    if (!server.listen(QHostAddress::LocalHost, port))
        return false;
    // serverPort() gives the port actually bound, which differs from `port` when 0 lets the system
    // choose.
    lastPort = server.serverPort();
    return true;
}

void PeerServer::stopListening()
{
    server.close();
}

void PeerServer::closeClients()
{
    // Closing may report the disconnection at once, which edits the table.
    const QList<QTcpSocket *> clients = rxBuffers.keys();
    for (QTcpSocket *client : clients)
        client->disconnectFromHost();
}

void PeerServer::sendRaw(const QByteArray &bytes)
{
    const QList<QTcpSocket *> clients = rxBuffers.keys();
    for (QTcpSocket *client : clients)
        write(client, bytes);
}

QByteArray PeerServer::garbageAnswer()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i) // every byte value once, in a scrambled order
        bytes.append(char((i * 167 + 13) & 0xff));
    // Newline-ended pieces follow the byte table: a 100 KiB line, two malformed ISBUSY lines, and
    // a final "ISBUSY 1" without its newline.
    bytes.append('\n');
    bytes.append(QByteArray(100 * 1024, 'G'));
    bytes.append('\n');
    bytes.append("ISBUSY abc\n");
    bytes.append("ISBUSY 999999999999 X\n");
    bytes.append("ISBUSY 1");
    return bytes;
}

bool PeerServer::modeFromName(const QString &name, Mode &mode)
{
    for (int i = 0; i < int(std::size(modeNames)); ++i) {
        if (name == QLatin1String(modeNames[i])) {
            mode = Mode(i);
            return true;
        }
    }
    return false;
}

QString PeerServer::modeName(Mode mode)
{
    return QLatin1String(modeNames[int(mode)]);
}

void PeerServer::takeConnections()
{
    // Drains every pending connection, since one signal can stand for several.
    while (QTcpSocket *client = server.nextPendingConnection()) {
        rxBuffers.insert(client, QByteArray());
        connect(client, &QTcpSocket::readyRead, this, [this, client] { readClient(client); });
        connect(client, &QTcpSocket::disconnected, this, [this, client] {
            // remove() returns how many entries it took out, so the socket is deleted and
            // clientDisconnected emitted once per connection even if disconnected arrives again.
            if (rxBuffers.remove(client)) {
                client->deleteLater();
                emit clientDisconnected();
            }
        });
        emit clientConnected();
    }
}

void PeerServer::readClient(QTcpSocket *client)
{
    auto it = rxBuffers.find(client);
    if (it == rxBuffers.end())
        return;
    it->append(client->readAll());
    QList<QByteArray> complete;
    qsizetype b;
    // Each complete line is cut out without its newline; a trailing partial line stays in the
    // buffer for the next read.
    while ((b = it->indexOf('\n')) >= 0) {
        complete << it->left(b);
        it->remove(0, b + 1);
    }
    // Answering may close the connection; what came after the closing command is never read.
    for (const QByteArray &bytes : std::as_const(complete)) {
        if (client->state() != QAbstractSocket::ConnectedState)
            break;
        // Bytes are read as Latin-1, one character each, so every input decodes.
        const QString line = QString::fromLatin1(bytes);
        lines << line;
        emit lineReceived(line);
        answer(client, line);
    }
}

void PeerServer::answer(QTcpSocket *client, const QString &line)
{
    // The command is the first space-separated word: "LOAD_I1_FILES a b" gives LOAD_I1_FILES,
    // which Normal mode answers with "ISBUSY 1" and then "ISBUSY 0 LOAD_I1_FILES".
    const QString word = line.trimmed().section(QLatin1Char(' '), 0, 0);
    if (!isPeerCommand(word))
        return;
    switch (mode) {
    case Mode::Silent:
        return;
    case Mode::Garbage:
        write(client, garbageAnswer());
        return;
    case Mode::Drop:
        client->disconnectFromHost();
        return;
    case Mode::Normal:
        break;
    }
    write(client, "ISBUSY 1\n");
    const QByteArray done = "ISBUSY 0 " + word.toLatin1() + '\n';
    // replyDelay is in milliseconds; zero or less answers at once.
    if (replyDelay <= 0) {
        write(client, done);
        return;
    }
    // The socket as context: an answer for a connection that is gone is never sent.
    QTimer::singleShot(replyDelay, client, [this, client, done] {
        if (client->state() == QAbstractSocket::ConnectedState)
            write(client, done);
    });
}

void PeerServer::write(QTcpSocket *client, const QByteArray &bytes)
{
    // Bytes for a socket that is no longer connected are dropped and not reported by bytesSent.
    if (client->state() != QAbstractSocket::ConnectedState)
        return;
    client->write(bytes);
    client->flush();
    emit bytesSent(bytes);
}
