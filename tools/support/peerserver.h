#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

// A stand-in for the peer analysis program: a line server on the loopback interface that
// records every line it receives and answers the peer commands the way the peer does, or, when
// told to, the way a broken peer might. Shared by the peer link tests and zorvik-testpeer.
//
// Answers: a line whose first item is a command word starting with "LOAD_I1_FILES" or equal to
// "ANALYZER_EXEC_2DA" gets "ISBUSY 1" at once and "ISBUSY 0 WORD" after replyDelay ms. Every
// other line (the greeting among them) is only recorded.
class PeerServer : public QObject
{
    Q_OBJECT

public:
    enum class Mode {
        Normal, // answers as above
        Silent, // records, never answers
        Garbage, // answers each command with garbageAnswer()
        Drop, // closes the connection that sent a command, without answering
    };

    explicit PeerServer(QObject *parent = nullptr);
    ~PeerServer() override;

    // Listens on 127.0.0.1 only; port 0 takes any free port. False (see errorString()) when the
    // port cannot be had.
    bool listen(quint16 port = 0);
    // Stops taking new connections; the open ones stay.
    void stopListening();
    bool isListening() const { return server.isListening(); }
    // The port listened on (also after stopListening, so that a test can listen there again).
    quint16 port() const { return lastPort; }
    QString errorString() const { return server.errorString(); }

    // Closes every client connection, as a peer that quits would.
    void closeClients();
    int clientCount() const { return int(rxBuffers.size()); }
    // Writes bytes as they are to every client.
    void sendRaw(const QByteArray &bytes);

    Mode mode = Mode::Normal;
    // Between "ISBUSY 1" and "ISBUSY 0 WORD"; 0 sends both at once.
    int replyDelay = 200;

    // Every line received so far from any client, in order, without its line feed (a carriage
    // return before it is kept).
    QStringList lines;

    // What Garbage mode answers: junk bytes, a line longer than any client should take in,
    // "ISBUSY" with an unusable flag, and a last line without its line feed.
    static QByteArray garbageAnswer();

    static bool modeFromName(const QString &name, Mode &mode);
    static QString modeName(Mode mode);

signals:
    void lineReceived(const QString &line);
    // Bytes written to a client as an answer or by sendRaw.
    void bytesSent(const QByteArray &bytes);
    void clientConnected();
    void clientDisconnected();

private:
    void takeConnections();
    void readClient(QTcpSocket *client);
    void answer(QTcpSocket *client, const QString &line);
    void write(QTcpSocket *client, const QByteArray &bytes);

    QTcpServer server;
    quint16 lastPort = 0;
    QHash<QTcpSocket *, QByteArray> rxBuffers; // the open connections and their partial lines
};
