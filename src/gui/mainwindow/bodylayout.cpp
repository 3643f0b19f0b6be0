// The main window on the screen: the rarely changed options in a section of their own, closed
// at first, and the controls in a scroll area that is as large as they are wherever the screen
// has room, so that the window fits beside its pictures on common screens and every control
// can be reached on a small one.
#include "mainwindow/body.h"

#include "panels/procctrl.h"
#include "panels/selectdatafiles.h"
#include "ui_body.h"
#include "widgets/fittingscrollarea.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScreen>
#include <QSpinBox>
#include <QWindow>

#include <algorithm>

void Body::buildOptions()
{
    qualityOptions = ui->procCtrl->takeQualityOptions();
    ui->OptionsLayout->insertWidget(0, qualityOptions);
    loadOptions = ui->CTFiles->takeLoadOptions();
    // As wide as its fields; the row's end takes the rest.
    loadOptions->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    ui->OptionsLoadRow->insertWidget(0, loadOptions);
    ui->OptionsLoadRow->insertSpacing(1, 16);
    // The button stays at the left when the summary beside it hides.
    ui->horizontalLayoutOptionsHeader->addStretch(0);
    // Height beyond what the controls need stays below them.
    ui->ControlsLayout->addStretch(1);
    connect(ui->ShowOptions, &QToolButton::toggled, this, [this](bool open) {
        ui->Options->setVisible(open);
        ui->OptionsSummary->setVisible(!open);
        ui->ShowOptions->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });
}

QString Body::optionsSummary() const
{
    using K = Settings::Key;
    const Settings *st = session->settings();
    const auto changed = [st](K key) { return st->value(key) != Settings::defaultOf(key); };
    // The words of the controls in the section (the I0 file panel has fields of the same names).
    const auto choice = [this](const char *name) {
        const auto *box = qualityOptions->findChild<QComboBox *>(QLatin1String(name));
        return box ? box->currentText() : QString();
    };
    const auto rowText = [this](const char *name) {
        const auto *field = loadOptions->findChild<QLineEdit *>(QLatin1String(name));
        if (!field)
            return QString();
        return field->text().isEmpty() ? field->placeholderText() : field->text();
    };
    QStringList parts;
    if (changed(K::FilterPaddingChoice))
        parts << choice("FilterPadding");
    if (changed(K::FilterWindowChoice))
        parts << choice("FilterWindow");
    if (changed(K::RingRemoval))
        parts << tr("Ring Removal %1").arg(st->integer(K::RingRemoval));
    if (changed(K::PrecisionChoice))
        parts << choice("Precision");
    if (st->on(K::Multi))
        parts << tr("Multi. %1").arg(st->text(K::MultiTimes));
    if (changed(K::RowFrom) || changed(K::RowTo))
        parts << tr("Rows %1 - %2").arg(rowText("LoadRowsFrom"), rowText("LoadRowsTo"));
    if (changed(K::DataDigits))
        parts << tr("Digits %1").arg(st->integer(K::DataDigits));
    if (st->on(K::AutoSaveTiff))
        parts << ui->AutoSaveTiff->text();
    return parts.join(QStringLiteral(", "));
}

void Body::showOptionsSummary()
{
    const QString summary = optionsSummary();
    ui->OptionsSummary->setText(summary);
    ui->OptionsSummary->setToolTip(summary);
}

void Body::fitControlsToScreen()
{
    const QScreen *screen = this->screen();
    if (!screen)
        return;
    FittingScrollArea *controls = ui->ControlsScroll;
    // What the window needs besides the controls: its margins, the message line, the pictures
    // when they are docked, and its frame. Until a window manager has framed the window its
    // title bar is unknown; room is kept for one of two lines of text.
    const QMargins margins = layout()->contentsMargins();
    const int others = layout()->minimumSize().height() - controls->minimumSizeHint().height();
    const int frameWidth = frameGeometry().width() - width();
    int frameHeight = frameGeometry().height() - height();
    if (frameHeight <= frameWidth)
        frameHeight += 2 * fontMetrics().height();
    const QRect avail = screen->availableGeometry();
    // A quarter of the screen at least, so that the controls never vanish behind the rest.
    controls->setRoom(QSize(avail.width() - frameWidth - margins.left() - margins.right(),
                            std::max(avail.height() - frameHeight - others, avail.height() / 4)));
    // Moved to a smaller screen, the window shrinks to it; the controls scroll.
    const QSize fit(avail.width() - frameWidth, avail.height() - frameHeight);
    if (isVisible() && (width() > fit.width() || height() > fit.height()))
        resize(size().boundedTo(fit));
}

bool Body::event(QEvent *event)
{
    // The layout has taken its new sizes (a frame shown, the pictures docked): the controls
    // get what is left of the screen.
    const bool handled = QFrame::event(event);
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        fitControlsToScreen();
    return handled;
}
