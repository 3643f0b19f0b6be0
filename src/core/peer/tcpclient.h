#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

// A client of one line-based TCP server: it connects when asked and, while a connection is
// wanted, tries again every second after an attempt failed or an established connection was
// lost; it splits what arrives into lines (line feed framing) and sends text as Latin-1. It
// knows nothing of what the lines mean.
class TcpClient : public QObject
{
    Q_OBJECT

public:
    explicit TcpClient(QObject *parent = nullptr);
    ~TcpClient() override;

    // The longest line taken in, line feed excluded: a peer that never sends a line feed must not
    // fill the memory. The rest of a longer line is dropped, with one line in the log.
    static constexpr qsizetype maxLineLength = 64 * 1024;

    QString host;
    int port = 0;

    bool connectionWanted() const { return wantConnect; }
    bool connectionUp() const { return isConnected; }
    bool reconnecting() const { return reconnectTimer.isActive(); }
    // Received bytes not yet taken as a line.
    const QByteArray &pendingBytes() const { return rxBuffer; }

public slots:
    void doConnect();
    void doDisconnect();
    // Sends msg as it is (callers add the line feed) while connected; drops it otherwise.
    void send(QString msg);

signals:
    void statChanged();
    void receiveAnMsg(QByteArray msg);

protected slots:
    virtual void readyRead();

protected:
    // Takes bytes that arrived: cuts them into lines with what came before and emits each.
    void takeIncoming(const QByteArray &bytes);

    QTcpSocket socket;
    bool wantConnect = false;
    bool isConnected = false;
    QTimer reconnectTimer;
    QByteArray rxBuffer;

private slots:
    void connected();
    void disconnected();
    void tryReconnect();

private:
    void connectToServer();
    void warnOverlongLine() const;
    bool discarding = false; // dropping the rest of an overlong line up to its line feed
};
