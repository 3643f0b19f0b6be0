/*
 * Shows the newest entry of a MessageLog as the label's text, in red for errors. A left click
 * opens a popup list of the log's history, which is rebuilt on each new entry while it is open.
 * setLog connects to the log's added signal and shows its last entry at once. The history widget
 * is created on the first showHistory and, having no parent, is deleted by the destructor.
 */
#include "messageline.h"

#include <QListWidget>
#include <QMouseEvent>

namespace {
const QColor errorColor(200, 0, 0);
} // namespace

MessageLine::MessageLine(QWidget *parent) : QLabel(parent)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setTextFormat(Qt::PlainText);
    setToolTip(tr("Last warning or error; click for the recent ones"));
    setCursor(Qt::PointingHandCursor);
    // A long message must not widen the window.
    setMinimumWidth(1);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

MessageLine::~MessageLine()
{
    delete history;
}

void MessageLine::setLog(MessageLog *l)
{
    // A replaced log is disconnected so that it no longer updates this line.
    if (log)
        disconnect(log, nullptr, this, nullptr);
    log = l;
    if (!log)
        return;
    connect(log, &MessageLog::added, this, &MessageLine::showEntry);
    const QList<MessageLog::Entry> past = log->history();
    if (!past.isEmpty())
        showEntry(past.last());
}

void MessageLine::showEntry(const MessageLog::Entry &entry)
{
    error = entry.isError();
    setText(entry.line());
    QPalette p = palette();
    // A non-error entry goes back to the default text colour.
    p.setColor(QPalette::WindowText, error ? errorColor : QPalette().color(QPalette::WindowText));
    setPalette(p);
    if (history && history->isVisible())
        showHistory();
}

void MessageLine::showHistory()
{
    if (!history) {
        history = new QListWidget;
        history->setObjectName(QStringLiteral("MessageHistory"));
        history->setWindowFlags(Qt::Popup);
        history->setWordWrap(true);
    }
    history->clear();
    const QList<MessageLog::Entry> entries = log ? log->history() : QList<MessageLog::Entry>{};
    for (const MessageLog::Entry &e : entries) {
        auto *item = new QListWidgetItem(e.line(), history);
        if (e.isError())
            item->setForeground(errorColor);
    }
    if (entries.isEmpty())
        new QListWidgetItem(tr("No warnings so far"), history);
    history->scrollToBottom();
    if (!history->isVisible()) {
        // The popup is placed so that its 240-pixel height ends at the label's top edge, and it is
        // at least 400 pixels wide.
        const QPoint below = mapToGlobal(QPoint(0, 0));
        const int h = 240;
        history->setGeometry(below.x(), below.y() - h, std::max(width(), 400), h);
        history->show();
    }
}

void MessageLine::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        showHistory();
        return;
    }
    QLabel::mousePressEvent(event);
}
