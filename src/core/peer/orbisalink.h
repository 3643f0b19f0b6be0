#pragma once

#include "peer/tcpclient.h"

#include <QPointer>
#include <QStringList>

// The link to the peer 2D-XAFS analysis program: offers it result files of a slice, asks it to
// run its analysis and follows its "ISBUSY" reports. Its address is the configuration key
// "2dOrbisa" (host and port; default the local host, port 6078).
class OrbisaLink : public TcpClient
{
    Q_OBJECT

public:
    explicit OrbisaLink(QObject *parent = nullptr);
    ~OrbisaLink() override;

    // The command the peer last reported as finished, upper case; empty when none.
    QString lastDone;
    // A command was sent and the peer has not yet reported that it is free.
    bool linkBusy = false;
    // The main window's link button, coloured by the connection state through its style sheet
    // property (so that this class needs no widget library). Not owned.
    QPointer<QObject> linkButton;

    // The style sheet of the link button for a connection state.
    static QString linkButtonStyle(bool connected, bool wanted);

    // Whether a file path can travel in a command: Latin-1 without line breaks. Logs why not.
    static bool pathFitsMessage(const QString &path);

signals:
    void connected();
    void changedIsBusy(bool f);

public slots:
    void receiveAnMsg(QByteArray msg);
    // Colours the link button by the connection state.
    void setLinkButtonStyle();
    void loadFilesOfPattern(QString path);
    void loadFiles(QStringList fileList);
    void exec2dA(QString sliceNo);

private slots:
    void statChanged();

private:
    // Sends a command unless one is still waiting for the peer; then greets the peer again.
    void sendCommand(const QString &msg);
};
