/*
 * Shows the newest warning or error of a MessageLog in a label, and on a left click a list of the
 * log's history in a frameless tool window. setLog connects the log's added signal to showEntry,
 * which recolours the line and refreshes the list when it is open. showHistory builds the window
 * on first use, fills and places it, and installs an application-wide event filter. hideHistory
 * removes that filter. The filter closes the window on Escape or on a click outside the line and
 * the list.
 */
#include "mainwindow/messageline.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>

namespace {
// One red serves both the line and the error items of the list.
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

// The history window has no parent, so it is deleted here. The filter is removed in case the
// window is open at destruction.
MessageLine::~MessageLine()
{
    qApp->removeEventFilter(this);
    delete history;
}

void MessageLine::setLog(MessageLog *l)
{
    // Connections to the previous log are dropped so its entries no longer reach this line. With a
    // null log, the current text stays.
    if (log)
        disconnect(log, nullptr, this, nullptr);
    log = l;
    if (!log)
        return;
    connect(log, &MessageLog::added, this, &MessageLine::showEntry);
    const QList<MessageLog::Entry> past = log->history();
    // The newest existing entry is shown at once, so the line is not blank until the next message.
    if (!past.isEmpty())
        showEntry(past.last());
}

void MessageLine::showEntry(const MessageLog::Entry &entry)
{
    error = entry.isError();
    setText(entry.line());
    QPalette p = palette();
    // A non-error takes the default palette's text colour, which undoes the red left by an earlier
    // error.
    p.setColor(QPalette::WindowText, error ? errorColor : QPalette().color(QPalette::WindowText));
    setPalette(p);
    // An open list is refilled; showHistory then returns before moving it or installing the filter
    // again.
    if (history && history->isVisible())
        showHistory();
}

bool MessageLine::historyShown() const
{
    return history && history->isVisible();
}

void MessageLine::showHistory()
{
    if (!history) {
        // A window of its own that takes no input from the rest of the program: a popup would
        // grab the mouse and keyboard of every window.
        history = new QListWidget;
        history->setObjectName(QStringLiteral("MessageHistory"));
        history->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        history->setAttribute(Qt::WA_ShowWithoutActivating);
        history->setWordWrap(true);
        history->setFrameStyle(QFrame::Box | QFrame::Plain);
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
    if (history->isVisible())
        return;
    // Under the line, as wide as it, where the screen has room; else above it.
    const int rows = std::clamp(int(history->count()), 3, 10);
    const int h = rows * fontMetrics().lineSpacing() + 2 * history->frameWidth() + 4;
    const int w = std::max(width(), 400);
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen *s = screen()) {
        const QRect avail = s->availableGeometry();
        // The window flips above the line when it would pass the bottom of the available area.
        if (at.y() + h > avail.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - h);
        // std::max keeps the upper bound at or above the left edge when the screen is narrower
        // than w, so clamp gets a valid range.
        at.setX(std::clamp(at.x(), avail.left(), std::max(avail.left(), avail.right() - w)));
    }
    history->setGeometry(at.x(), at.y(), w, h);
    history->show();
    // The filter is installed only when the window goes from hidden to shown, because a visible
    // window returns earlier.
    qApp->installEventFilter(this);
}

void MessageLine::hideHistory()
{
    qApp->removeEventFilter(this);
    if (history)
        history->hide();
}

void MessageLine::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        if (historyShown())
            hideHistory();
        else
            showHistory();
        return;
    }
    QLabel::mousePressEvent(event);
}

bool MessageLine::eventFilter(QObject *watched, QEvent *event)
{
    // While the list is hidden, the filter lets everything through.
    if (!historyShown())
        return false;
    if (event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        hideHistory();
        // Escape is consumed, so it does not also reach the focused widget.
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        // The click goes on to whatever it was meant for; the line's own click toggles.
        auto *widget = qobject_cast<QWidget *>(watched);
        const bool inside =
            widget && (widget == this || history->isAncestorOf(widget) || widget == history);
        if (!inside)
            hideHistory();
    }
    // Returning false delivers the click to its target even when it closes the list.
    return false;
}
