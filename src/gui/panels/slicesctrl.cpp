/*
 * Keeps a panel of fields, switches and a histogram in step with one VolumeSet, which holds every
 * value. User edits go straight to the set, and the set's changed, lookChanged and filesLoaded
 * signals bring the panel back in line through showSet. showSet rewrites a number field only when
 * the set's value differs from the one last written, so typed text survives while it still means
 * the value. A finished load clears those remembered values to force a rewrite. The histogram's
 * two red lines can be dragged to move the percent window.
 */
#include "panels/slicesctrl.h"

#include "support/configstore.h"
#include "ui_slicesctrl.h"
#include "widgets/readout.h"
#include "volume/slicedatas.h"
#include "volume/volumeset.h"

#include <QColorDialog>
#include <QDebug>
#include <QFileDialog>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace {

// Six significant digits, the form used for every number field.
QString shown(double x)
{
    return QString::number(x, 'g', 6);
}

} // namespace

// Without a given set the panel makes its own, parented to the panel so Qt deletes it along with
// the panel. A given set is not parented here.
SlicesCtrl::SlicesCtrl(const QString &dir, QWidget *parent, VolumeSet *set)
    : QFrame(parent),
      ui(std::make_unique<Ui::SlicesCtrl>()),
      m_set(set ? set : new VolumeSet(this)),
      m_dir(dir)
{
    ui->setupUi(this);

    connect(ui->showB_, &QCheckBox::toggled, this, &SlicesCtrl::showHide);
    connect(ui->showB2_, &QCheckBox::toggled, this, &SlicesCtrl::showHide);
    connect(ui->selectB_, &QPushButton::clicked, this, &SlicesCtrl::selectFiles);
    // Each file the set adds is appended to the name list, and clearing the set empties that list.
    connect(m_set, &VolumeSet::fileAdded, this,
            [this](const QString &name) { ui->nameList_->addItem(name); });
    connect(m_set, &VolumeSet::cleared, ui->nameList_, &QComboBox::clear);
    connect(m_set, &VolumeSet::changed, this, &SlicesCtrl::showSet);
    connect(m_set, &VolumeSet::lookChanged, this, &SlicesCtrl::paintPImg);
    // showLoadedRange is connected first, so the panel already shows the new range when
    // filesLoaded is passed on to listeners.
    connect(m_set, &VolumeSet::filesLoaded, this, &SlicesCtrl::showLoadedRange);
    connect(m_set, &VolumeSet::filesLoaded, this, &SlicesCtrl::filesLoaded);
    // Typed limits: the other form of each follows.
    connect(ui->minTh_, &QLineEdit::editingFinished, this,
            [this] { m_set->setMinTh(ui->minTh_->text().toDouble()); });
    connect(ui->maxTh_, &QLineEdit::editingFinished, this,
            [this] { m_set->setMaxTh(ui->maxTh_->text().toDouble()); });
    connect(ui->minThPC_, &QLineEdit::editingFinished, this,
            [this] { m_set->setLowPC(ui->minThPC_->text().toDouble()); });
    connect(ui->maxThPC_, &QLineEdit::editingFinished, this,
            [this] { m_set->setHighPC(ui->maxThPC_->text().toDouble()); });
    connect(ui->dispH_, &ExLabel::draw, this, &SlicesCtrl::drawHist);
    connect(&ui->dispH_->mouse, &MouseC::mPressed, this, &SlicesCtrl::mousePressedOnDispH);
    connect(&ui->dispH_->mouse, &MouseC::mMoved, this, &SlicesCtrl::mouseMovedOnDispH);
    connect(&ui->dispH_->mouse, &MouseC::mReleased, this, &SlicesCtrl::mouseReleasedOnDispH);
    connect(ui->showFrame_, &QCheckBox::toggled, m_set, &VolumeSet::setShowFrame);
    connect(ui->showVolume_, &QCheckBox::toggled, m_set, &VolumeSet::setShowVolume);
    connect(ui->showCSection_, &QCheckBox::toggled, m_set, &VolumeSet::setShowCSection);
    // The set receives the slider position before changedSliderStat is emitted, so listeners read
    // the new position.
    connect(ui->cSlider_, &QSlider::valueChanged, m_set, &VolumeSet::setCSlider);
    connect(ui->csFixDir_, &QCheckBox::toggled, m_set, &VolumeSet::setCsFixDir);
    connect(ui->cSlider_, &QSlider::valueChanged, this, &SlicesCtrl::changedSliderStat);
    connect(ui->csFixDir_, &QCheckBox::toggled, this, &SlicesCtrl::changedSliderStat);
    connect(ui->selVColor_, &QPushButton::clicked, this, &SlicesCtrl::selectVColor);
    connect(ui->selSColor_, &QPushButton::clicked, this, &SlicesCtrl::selectSColor);
    // An opacity that does not parse as an integer is sent as 0.
    connect(ui->alpha_, &QLineEdit::editingFinished, this,
            [this] { m_set->setAlpha(ui->alpha_->text().toInt()); });

    // Value fields wide enough for the values of a data range ("-0.000685511", "9.99182"),
    // which they show from the beginning with the whole text in the tool tip.
    for (QLineEdit *field : {ui->rMinV_, ui->rMaxV_, ui->minTh_, ui->maxTh_})
        ReadOut::fit(field);

    // The fields show the form's texts while they read as the set's values.
    shownValues = {ui->rMinV_->text().toDouble(),   ui->rMaxV_->text().toDouble(),
                   ui->minThPC_->text().toDouble(), ui->maxThPC_->text().toDouble(),
                   ui->minTh_->text().toDouble(),   ui->maxTh_->text().toDouble()};
    // shownValues already holds the form's texts read as numbers, so this first call rewrites only
    // the fields whose set value differs from the form's default.
    showSet();
    // A given set may already hold files whose fileAdded signals came before this panel connected,
    // so their names are listed here.
    for (const QString &name : m_set->files())
        ui->nameList_->addItem(name);
    // Applies the switch's initial state to the visibility of the controls frame.
    showHide(ui->showB_->isChecked());
}

SlicesCtrl::~SlicesCtrl() = default;

void SlicesCtrl::showSet()
{
    const SetLook l = m_set->setLook();
    const std::array<QLineEdit *, 6> fields{ui->rMinV_,   ui->rMaxV_, ui->minThPC_,
                                            ui->maxThPC_, ui->minTh_, ui->maxTh_};
    const std::array<double, 6> values{l.rMin,   l.rMax,         l.lowPC,
                                       l.highPC, m_set->minTh(), m_set->maxTh()};
    // Example: a field last written with 100 keeps a typed "100.0" while the set still holds 100,
    // and is rewritten to "99.5" once the set holds 99.5. A NaN in shownValues never compares
    // equal, so it always forces the write.
    for (size_t i = 0; i < fields.size(); ++i) {
        if (values[i] == shownValues[i])
            continue;
        shownValues[i] = values[i];
        ReadOut::show(fields[i], shown(values[i]));
    }
    // Out of range, the opacity is brought into it; a text that reads as the opacity stays.
    if (ui->alpha_->text().toInt() != l.alpha)
        ui->alpha_->setText(QString::number(l.alpha));
    // Signals are blocked while the switches are set, so showing the set's state is not sent back
    // to the set as an edit.
    for (const auto &[box, on] : {std::pair{ui->showFrame_, l.showFrame},
                                  {ui->showVolume_, l.showVolume},
                                  {ui->showCSection_, l.showCSection},
                                  {ui->csFixDir_, m_set->csFixDir()}}) {
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    }
    // The slider is set only when it differs, with signals blocked, so changedSliderStat does not
    // fire for a change the user did not make.
    if (ui->cSlider_->value() != l.cSlider) {
        const QSignalBlocker quiet(ui->cSlider_);
        ui->cSlider_->setValue(l.cSlider);
    }
    showSwatch(ui->dispVColor_, l.vColor);
    showSwatch(ui->dispSColor_, l.sColor);
    // The histogram's lines follow the percent window, so the label is repainted on every change
    // of the set.
    repaintHist();
}

void SlicesCtrl::showLoadedRange()
{
    // An empty range leaves the limits as they are.
    const size_t written = m_set->rangeIsEmpty() ? 2 : shownValues.size();
    // NaN equals no value, so showSet rewrites each marked field. With an empty range only the
    // first two entries (rMin, rMax) are marked, and the percent and threshold fields keep the
    // normal comparison.
    for (size_t i = 0; i < written; ++i)
        shownValues[i] = qQNaN();
    showSet();
}

SliceDatas *SlicesCtrl::datas() const
{
    return m_set->datas();
}

bool SlicesCtrl::loading() const
{
    return m_set->loading();
}

double SlicesCtrl::rMin() const
{
    return m_set->rMin();
}

double SlicesCtrl::rMax() const
{
    return m_set->rMax();
}

double SlicesCtrl::lowPC() const
{
    return m_set->lowPC();
}

double SlicesCtrl::highPC() const
{
    return m_set->highPC();
}

int SlicesCtrl::alpha() const
{
    return m_set->setLook().alpha;
}

QColor SlicesCtrl::vColor() const
{
    return m_set->setLook().vColor;
}

QColor SlicesCtrl::sColor() const
{
    return m_set->setLook().sColor;
}

Vec3 SlicesCtrl::csDir() const
{
    return m_set->setLook().csDir;
}

int SlicesCtrl::cSlider() const
{
    return m_set->setLook().cSlider;
}

bool SlicesCtrl::showFrame() const
{
    return m_set->setLook().showFrame;
}

bool SlicesCtrl::showVolume() const
{
    return m_set->setLook().showVolume;
}

bool SlicesCtrl::showCSection() const
{
    return m_set->setLook().showCSection;
}

bool SlicesCtrl::csFixDir() const
{
    return m_set->csFixDir();
}

SetLook SlicesCtrl::look() const
{
    return m_set->setLook();
}

void SlicesCtrl::showSwatch(QLabel *l, const QColor &c)
{
    // A solid 15 by 27 pixel block of the colour is shown in the label.
    QPixmap pix(15, 27);
    pix.fill(c);
    l->setPixmap(pix);
}

void SlicesCtrl::setVColor(const QColor &c)
{
    m_set->setVColor(c);
}

void SlicesCtrl::setSColor(const QColor &c)
{
    m_set->setSColor(c);
}

void SlicesCtrl::setAlpha(int a)
{
    m_set->setAlpha(a);
}

void SlicesCtrl::setWindowPC(double low, double high)
{
    m_set->setWindowPC(low, high);
}

void SlicesCtrl::setSection(bool on, int position)
{
    m_set->setCSlider(position);
    m_set->setShowCSection(on);
}

void SlicesCtrl::setSetupNumber(int n)
{
    const QString text = tr("Show Setup %1").arg(n);
    ui->showB_->setText(text);
    ui->showB2_->setText(text);
}

void SlicesCtrl::initNz(Vec3 nz)
{
    m_set->initNz(nz);
}

void SlicesCtrl::newNz(Vec3 nz)
{
    m_set->followNz(nz);
}

void SlicesCtrl::repaintHist()
{
    ui->dispH_->update();
}

void SlicesCtrl::showHide(bool f)
{
    // Re-entry through toggled stops once both switches hold f, because setChecked with the
    // current state emits nothing.
    ui->showB_->setChecked(f);
    ui->showB2_->setChecked(f);
    // The outer switch hides itself when checked, and the controls frame is shown exactly then.
    ui->showB_->setVisible(!ui->showB_->isChecked());
    ui->slicesCtrlFrame_->setVisible(ui->showB_->isChecked());
}

// The histogram spans percent 0 .. 101 across the label, in the label's own screen range.
void SlicesCtrl::setHistWorld()
{
    ExLabel *l = ui->dispH_;
    l->coord.setScreen(0, l->height(), l->width(), 0);
    l->coord.setWorld(0, 0, 101, 1);
}

void SlicesCtrl::drawHist(QPainter *p)
{
    ExLabel *l = ui->dispH_;
    p->fillRect(l->rect(), Qt::white);
    // While loading, the data belong to the loader thread.
    if (loading() || !datas()->histReady)
        return;
    // The world mapping is refreshed on each paint because the label's size may have changed since
    // the last one.
    setHistWorld();
    const QImage &img = datas()->histImage;
    p->drawImage(l->rect(), img, QRect(0, 0, img.width() - 1, img.height() - 1));
    p->setPen(QPen(QColor(255, 0, 0, 255)));
    // Example: on a 202-pixel-wide label, lowPC 10 lands near x 20 and highPC 90 near x 180, given
    // the 0..101 world span.
    const int xl = int(l->coord.worldToScreenX(lowPC()));
    const int xh = int(l->coord.worldToScreenX(highPC()));
    p->drawLine(xl, 0, xl, l->height());
    p->drawLine(xh, 0, xh, l->height());
}

void SlicesCtrl::mousePressedOnDispH()
{
    setHistWorld();
    const MouseC &m = ui->dispH_->mouse;
    const double x = ui->dispH_->coord.screenToWorldX(m.x);
    // A left press grabs whichever line is nearer the cursor, and on a tie the upper one. Example:
    // with lines at 20 and 80, a press at 50 grabs the upper. Other buttons leave m_grab as it
    // was.
    if (m.pressStat() == MouseC::MS_L)
        m_grab = std::abs(highPC() - x) <= std::abs(lowPC() - x) ? 1 : 0;
}

void SlicesCtrl::mouseMovedOnDispH()
{
    setHistWorld();
    const MouseC &m = ui->dispH_->mouse;
    const double x = ui->dispH_->coord.screenToWorldX(m.x);
    // The drag acts only while the left button is held. With no line grabbed (m_grab -1) nothing
    // changes.
    if (!(m.pressed && m.pressLeft))
        return;
    // setLowPC and setHighPC move the set's window, and the fields and lines follow when the set
    // signals its change.
    if (m_grab == 0)
        m_set->setLowPC(x);
    else if (m_grab == 1)
        m_set->setHighPC(x);
}

void SlicesCtrl::mouseReleasedOnDispH()
{
    // Reset to -1 until the next left press, so moving with the button up drags nothing.
    m_grab = -1;
}

void SlicesCtrl::selectFiles()
{
    // Each press makes a new dialog, starting from the folder the previous one was left in.
    // QPointer becomes null once the old dialog is deleted, so this test never touches a deleted
    // dialog.
    if (m_fileDialog) {
        m_dir = m_fileDialog->directory().absolutePath();
        m_fileDialog->deleteLater();
    }
    auto *dlg = new QFileDialog(this);
    m_fileDialog = dlg;
    dlg->setAcceptMode(QFileDialog::AcceptOpen);
    dlg->setFileMode(QFileDialog::ExistingFiles);
    // The folder last used, else the data root, as the other panels' dialogs start.
    dlg->setDirectory(m_dir.isEmpty() ? dataRoot() : m_dir);
    dlg->setWindowTitle(tr("Select Data Files"));
    dlg->setNameFilters({tr("Data Files (*.dat *.png)"), tr("Any Files (* *.*)")});
    dlg->setOption(QFileDialog::DontUseNativeDialog, !m_useNative);
    // Choosing files loads them at once, and the set reports the names and the result through its
    // signals.
    connect(dlg, &QFileDialog::filesSelected, this, &SlicesCtrl::loadFiles);
    dlg->show();
}

void SlicesCtrl::loadFiles(const QStringList &files)
{
    m_set->loadFiles(files);
}

void SlicesCtrl::selectVColor()
{
    // As with the file dialog, each press makes a new colour dialog starting from the current
    // colour, and the previous one is deleted later.
    if (m_vColorDialog)
        m_vColorDialog->deleteLater();
    auto *dlg = new QColorDialog(vColor(), this);
    m_vColorDialog = dlg;
    dlg->setWindowTitle(tr("Select Volume Color"));
    dlg->setOption(QColorDialog::DontUseNativeDialog, !m_useNative);
    // Only an accepted colour reaches the set, so cancelling leaves it unchanged.
    connect(dlg, &QColorDialog::colorSelected, this, &SlicesCtrl::setVColor);
    dlg->show();
}

void SlicesCtrl::selectSColor()
{
    if (m_sColorDialog)
        m_sColorDialog->deleteLater();
    auto *dlg = new QColorDialog(sColor(), this);
    m_sColorDialog = dlg;
    dlg->setWindowTitle(tr("Select Section Color"));
    dlg->setOption(QColorDialog::DontUseNativeDialog, !m_useNative);
    connect(dlg, &QColorDialog::colorSelected, this, &SlicesCtrl::setSColor);
    dlg->show();
}
