/*
 * Talks to the peer analysis program over TcpClient: it sends one-line text commands and follows
 * the peer's "ISBUSY" replies. linkBusy is set when a command leaves. A reply saying free clears
 * it, and so does a status change while connected. While it is set, further commands are dropped,
 * and a refused request only greets the peer again and recolours the button. File paths are
 * checked before they go into a command line.
 */
#include "peer/orbisalink.h"

#include "support/configstore.h"
#include "support/textutils.h"

#include <QDebug>

OrbisaLink::OrbisaLink(QObject *parent) : TcpClient(parent)
{
    // The whole rest of the entry: host and port.
    QString rest = ConfigStore::instance().restOf(QStringLiteral("2dOrbisa"),
                                                  QStringLiteral("localhost 6078"));
    QString item;
    rest = takeItem(rest, item);
    // The first item is the host and the second the port.
    host = item;
    takeItem(rest, item);
    bool ok = false;
    const int p = item.toInt(&ok, 10);
    // A port that is not a number or lies outside 0..65535 becomes 0 with a warning, e.g. "70000"
    // gives 0.
    port = ok && p >= 0 && p <= 65535 ? p : 0;
    if (!ok || port != p)
        qWarning().noquote() << "Peer link: no port number in \"2dOrbisa\":" << item;

    // Both names are TcpClient signals and also slots of this class, so each pointer names its
    // class explicitly.
    connect(this, &TcpClient::statChanged, this, &OrbisaLink::statChanged);
    connect(this, &TcpClient::receiveAnMsg, this, &OrbisaLink::receiveAnMsg);
}

OrbisaLink::~OrbisaLink()
{
    // The client's destructor still reports the end of a wanted connection, when this part of
    // the object is gone: its slots must not hear it.
    disconnect(this, &TcpClient::statChanged, this, &OrbisaLink::statChanged);
    disconnect(this, &TcpClient::receiveAnMsg, this, &OrbisaLink::receiveAnMsg);
}

QString OrbisaLink::linkButtonStyle(bool connected, bool wanted)
{
    if (connected)
        return QStringLiteral("background-color: rgb(211, 255, 241);");
    if (wanted)
        return QStringLiteral("background-color: rgb(255, 243, 162);");
    return QStringLiteral("background-color: rgb(176, 192, 192);");
}

bool OrbisaLink::pathFitsMessage(const QString &path)
{
    // A line break would end the command early and start another one of the path's making.
    if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r'))) {
        qWarning().noquote() << "Peer link: a file name with a line break is not offered:"
                             << path.toUtf8().toPercentEncoding("/ ._-");
        return false;
    }
    // Characters Latin-1 lacks would reach the peer as "?" and name no file.
    for (const QChar c : path) {
        if (c.unicode() > 0xff) {
            qWarning().noquote() << "Peer link: a file name the peer cannot be sent is not "
                                    "offered (not Latin-1):"
                                 << path;
            return false;
        }
    }
    return true;
}

void OrbisaLink::statChanged()
{
    // On any status change while connected, the peer is greeted again and a busy flag left from
    // before is cleared, so commands can go out again.
    if (isConnected) {
        send(QStringLiteral("myName zorvik\n"));
        emit connected();
        if (linkBusy) {
            linkBusy = false;
            emit changedIsBusy(false);
        }
    }
    setLinkButtonStyle();
}

void OrbisaLink::setLinkButtonStyle()
{
    if (linkButton)
        linkButton->setProperty("styleSheet", linkButtonStyle(isConnected, wantConnect));
}

void OrbisaLink::sendCommand(const QString &msg)
{
    // A command while busy is dropped, not queued.
    if (linkBusy) {
        statChanged();
        return;
    }
    linkBusy = true;
    emit changedIsBusy(true);
    send(msg);
}

void OrbisaLink::loadFilesOfPattern(QString path)
{
    // Paths are checked only when the link is free; while busy, sendCommand() drops the command
    // anyway.
    if (!linkBusy && !pathFitsMessage(path)) {
        statChanged();
        return;
    }
    // E.g. "/data/s1" gives "LOAD_I1_FILES_OF_PATTERN new /data/s1 *.dat".
    sendCommand(
        QStringLiteral("%1 new %2 *.dat\n").arg(QStringLiteral("LOAD_I1_FILES_OF_PATTERN"), path));
}

void OrbisaLink::loadFiles(QStringList fileList)
{
    QStringList fit;
    // Files that fail the check are left out; only when none remain is nothing sent.
    if (!linkBusy)
        for (const QString &f : std::as_const(fileList))
            if (pathFitsMessage(f))
                fit << f;
    if (linkBusy || fit.isEmpty()) {
        statChanged();
        return;
    }
    sendCommand(QStringLiteral("%1 new %2\n")
                    .arg(QStringLiteral("LOAD_I1_FILES"), fit.join(QLatin1Char(' '))));
}

void OrbisaLink::exec2dA(QString sliceNo)
{
    sendCommand(QStringLiteral("%1 %2\n").arg(QStringLiteral("ANALYZER_EXEC_2DA"), sliceNo));
}

void OrbisaLink::receiveAnMsg(QByteArray msg)
{
    const QStringList items =
        QString::fromUtf8(msg).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (items.isEmpty() || items[0].toUpper() != QLatin1String("ISBUSY"))
        return;
    // "ISBUSY" without a value clears lastDone but leaves the busy flag as it is.
    if (items.size() < 2) {
        lastDone.clear();
        return;
    }
    // Not an integer, or one beyond int, reads as 0: free.
    const bool f = items[1].toInt() == 1;
    if (f || items.size() < 3)
        lastDone.clear();
    else
        lastDone = items[2].toUpper();
    // changedIsBusy() is sent only on a change.
    if (f != linkBusy) {
        linkBusy = f;
        emit changedIsBusy(f);
    }
}
