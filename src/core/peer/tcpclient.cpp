#include "peer/tcpclient.h"

#include <QDebug>

TcpClient::TcpClient(QObject *parent) : QObject(parent)
{
    reconnectTimer.setInterval(1000);
    reconnectTimer.setSingleShot(false);
    connect(&socket, &QTcpSocket::connected, this, &TcpClient::connected);
    connect(&socket, &QTcpSocket::disconnected, this, &TcpClient::disconnected);
    connect(&socket, &QTcpSocket::readyRead, this, [this] { readyRead(); });
    // An attempt that fails (nobody listens yet) is repeated as after a lost connection, so
    // that a wanted link always keeps trying.
    connect(&socket, &QTcpSocket::errorOccurred, this, [this] {
        if (wantConnect && !isConnected && !reconnectTimer.isActive())
            reconnectTimer.start();
    });
    connect(&reconnectTimer, &QTimer::timeout, this, &TcpClient::tryReconnect);
}

TcpClient::~TcpClient()
{
    if (wantConnect) {
        wantConnect = false;
        emit statChanged();
    }
    reconnectTimer.stop();
    // Closing would report disconnected() to an object half destroyed.
    socket.disconnect(this);
    if (isConnected)
        socket.close();
}

void TcpClient::connectToServer()
{
    socket.abort(); // a pending attempt makes way for the new one
    socket.connectToHost(host, quint16(port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void TcpClient::doConnect()
{
    if (!wantConnect) {
        wantConnect = true;
        emit statChanged();
    }
    // A connection that is up stays up: only a status change is reported.
    if (!isConnected)
        connectToServer();
    emit statChanged();
}

void TcpClient::doDisconnect()
{
    if (wantConnect) {
        wantConnect = false;
        emit statChanged();
    }
    reconnectTimer.stop();
    if (isConnected)
        socket.close();
}

void TcpClient::connected()
{
    reconnectTimer.stop();
    rxBuffer.clear();
    discarding = false;
    if (!isConnected) {
        isConnected = true;
        emit statChanged();
    }
}

void TcpClient::disconnected()
{
    if (isConnected) {
        isConnected = false;
        emit statChanged();
    }
    if (wantConnect)
        reconnectTimer.start();
}

void TcpClient::tryReconnect()
{
    if (wantConnect && !isConnected) {
        connectToServer();
        emit statChanged();
    } else if (wantConnect) {
        reconnectTimer.stop();
        rxBuffer.clear();
    } else {
        reconnectTimer.stop();
        if (isConnected)
            socket.close();
    }
}

void TcpClient::warnOverlongLine() const
{
    qWarning().noquote() << QStringLiteral("Peer link: a line from %1:%2 is longer than %3 bytes; "
                                           "the rest of it is dropped")
                                .arg(host)
                                .arg(port)
                                .arg(maxLineLength);
}

void TcpClient::readyRead()
{
    takeIncoming(socket.readAll());
}

void TcpClient::takeIncoming(const QByteArray &bytes)
{
    rxBuffer.append(bytes);
    // Lines are cut from `start` on and the buffer shortened once at the end, so that a flood of
    // lines in one read costs time in proportion to its length.
    qsizetype start = 0;
    qsizetype b;
    while ((b = rxBuffer.indexOf('\n', start)) >= 0) {
        QByteArray line = rxBuffer.mid(start, b - start);
        start = b + 1;
        if (discarding) {
            discarding = false; // the end of an overlong line
            continue;
        }
        // An overlong line may also arrive whole, line feed and all, in one read.
        if (line.size() > maxLineLength) {
            warnOverlongLine();
            line.truncate(maxLineLength);
        }
        qDebug().noquote() << "rec:" << QString::fromLatin1(line);
        if (!line.isEmpty())
            emit receiveAnMsg(line);
    }
    rxBuffer.remove(0, start);
    if (rxBuffer.size() > maxLineLength) {
        // The line is taken at its first maxLineLength bytes; the rest, up to its line feed,
        // is dropped.
        if (!discarding) {
            const QByteArray line = rxBuffer.left(maxLineLength);
            warnOverlongLine();
            qDebug().noquote() << "rec:" << QString::fromLatin1(line);
            discarding = true;
            emit receiveAnMsg(line);
        }
        rxBuffer.clear();
    }
}

void TcpClient::send(QString msg)
{
    if (!isConnected)
        return;
    qDebug().noquote() << "snd:" << msg;
    socket.write(msg.toLatin1());
}
