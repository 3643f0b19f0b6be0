#include "panels/slicesctrl.h"

#include "support/configstore.h"
#include "support/threadhandoff.h"
#include "ui_slicesctrl.h"

#include "volume/slicedatas.h"

#include <QColorDialog>
#include <QDebug>
#include <QFileDialog>
#include <QPainter>
#include <QPixmap>
#include <QThread>

#include <algorithm>
#include <cmath>

SlicesCtrl::SlicesCtrl(const QString &dir, QWidget *parent)
    : QFrame(parent), ui(std::make_unique<Ui::SlicesCtrl>()), m_dir(dir)
{
    ui->setupUi(this);

    m_datas = new SliceDatas;
    m_loader = new QThread(this);
    m_datas->moveToThread(m_loader);
    m_loader->start();

    connect(ui->showB_, &QCheckBox::toggled, this, &SlicesCtrl::showHide);
    connect(ui->showB2_, &QCheckBox::toggled, this, &SlicesCtrl::showHide);
    connect(ui->selectB_, &QPushButton::clicked, this, &SlicesCtrl::selectFiles);
    connect(m_datas, &SliceDatas::loadedNewFile, this, &SlicesCtrl::noticedLoadedNewFile,
            Qt::QueuedConnection);
    connect(m_datas, &SliceDatas::loadFilesFinished, this, &SlicesCtrl::noticedLoadFilesFinished,
            Qt::QueuedConnection);
    connect(m_datas, &SliceDatas::cleared, this, &SlicesCtrl::datasCleared, Qt::QueuedConnection);
    connect(ui->minTh_, &QLineEdit::editingFinished, this, &SlicesCtrl::updatedMinTh);
    connect(ui->maxTh_, &QLineEdit::editingFinished, this, &SlicesCtrl::updatedMaxTh);
    connect(ui->minThPC_, &QLineEdit::editingFinished, this, &SlicesCtrl::updatedMinThPC);
    connect(ui->maxThPC_, &QLineEdit::editingFinished, this, &SlicesCtrl::updatedMaxThPC);
    connect(ui->dispH_, &ExLabel::draw, this, &SlicesCtrl::drawHist);
    connect(&ui->dispH_->mouse, &MouseC::mPressed, this, &SlicesCtrl::mousePressedOnDispH);
    connect(&ui->dispH_->mouse, &MouseC::mMoved, this, &SlicesCtrl::mouseMovedOnDispH);
    connect(&ui->dispH_->mouse, &MouseC::mReleased, this, &SlicesCtrl::mouseReleasedOnDispH);
    connect(ui->showFrame_, &QCheckBox::toggled, this, &SlicesCtrl::paintPImg);
    connect(ui->showVolume_, &QCheckBox::toggled, this, &SlicesCtrl::paintPImg);
    connect(ui->showCSection_, &QCheckBox::toggled, this, &SlicesCtrl::paintPImg);
    connect(ui->cSlider_, &QSlider::valueChanged, this, &SlicesCtrl::changedSliderStat);
    connect(ui->csFixDir_, &QCheckBox::toggled, this, &SlicesCtrl::changedSliderStat);
    connect(ui->selVColor_, &QPushButton::clicked, this, &SlicesCtrl::selectVColor);
    connect(ui->selSColor_, &QPushButton::clicked, this, &SlicesCtrl::selectSColor);
    connect(ui->alpha_, &QLineEdit::editingFinished, this, &SlicesCtrl::fixupAlpha);
    connect(ui->alpha_, &QLineEdit::editingFinished, this, &SlicesCtrl::paintPImg);

    showSwatch(ui->dispVColor_, m_vColor);
    showSwatch(ui->dispSColor_, m_sColor);
    showHide(ui->showB_->isChecked());
}

SlicesCtrl::~SlicesCtrl()
{
    m_loader->quit();
    m_loader->wait();
    tookOverFromThread();
    delete m_datas;
}

// A text that is not a number reads as 0, as toDouble() and toInt() give.
double SlicesCtrl::rMin() const
{
    return ui->rMinV_->text().toDouble();
}

double SlicesCtrl::rMax() const
{
    return ui->rMaxV_->text().toDouble();
}

double SlicesCtrl::lowPC() const
{
    return ui->minThPC_->text().toDouble();
}

double SlicesCtrl::highPC() const
{
    return ui->maxThPC_->text().toDouble();
}

double SlicesCtrl::minTh() const
{
    return ui->minTh_->text().toDouble();
}

double SlicesCtrl::maxTh() const
{
    return ui->maxTh_->text().toDouble();
}

int SlicesCtrl::alpha() const
{
    return ui->alpha_->text().toInt();
}

int SlicesCtrl::cSlider() const
{
    return ui->cSlider_->value();
}

bool SlicesCtrl::showFrame() const
{
    return ui->showFrame_->isChecked();
}

bool SlicesCtrl::showVolume() const
{
    return ui->showVolume_->isChecked();
}

bool SlicesCtrl::showCSection() const
{
    return ui->showCSection_->isChecked();
}

bool SlicesCtrl::csFixDir() const
{
    return ui->csFixDir_->isChecked();
}

SetLook SlicesCtrl::look() const
{
    SetLook l;
    l.showFrame = showFrame();
    l.showVolume = showVolume();
    l.showCSection = showCSection();
    l.rMin = rMin();
    l.rMax = rMax();
    l.lowPC = lowPC();
    l.highPC = highPC();
    l.vColor = m_vColor;
    l.sColor = m_sColor;
    l.alpha = alpha();
    l.cSlider = cSlider();
    l.csDir = m_csDir;
    return l;
}

void SlicesCtrl::showSwatch(QLabel *l, const QColor &c)
{
    QPixmap pix(15, 27);
    pix.fill(c);
    l->setPixmap(pix);
}

void SlicesCtrl::setVColor(const QColor &c)
{
    m_vColor = c;
    showSwatch(ui->dispVColor_, c);
}

void SlicesCtrl::setSColor(const QColor &c)
{
    m_sColor = c;
    showSwatch(ui->dispSColor_, c);
}

void SlicesCtrl::setAlpha(int a)
{
    ui->alpha_->setText(QString::number(a));
    fixupAlpha();
}

void SlicesCtrl::setWindowPC(double low, double high)
{
    // Over an empty range the limits have nothing to follow and keep their numbers.
    const bool follow = !rangeIsEmpty();
    setMinThPC(low, follow);
    setMaxThPC(high, follow);
    if (!follow)
        logEmptyRange();
}

void SlicesCtrl::setSection(bool on, int position)
{
    QSlider *s = ui->cSlider_;
    s->setValue(std::clamp(position, s->minimum(), s->maximum()));
    ui->showCSection_->setChecked(on);
}

void SlicesCtrl::setSetupNumber(int n)
{
    const QString text = tr("Show Setup %1").arg(n);
    ui->showB_->setText(text);
    ui->showB2_->setText(text);
}

void SlicesCtrl::initNz(Vec3 nz)
{
    m_csDir = nz;
}

void SlicesCtrl::newNz(Vec3 nz)
{
    if (!ui->csFixDir_->isChecked())
        m_csDir = nz;
}

void SlicesCtrl::fixupAlpha()
{
    const int a = alpha();
    if (a < 0)
        ui->alpha_->setText("0");
    else if (a > 255)
        ui->alpha_->setText("255");
}

void SlicesCtrl::repaintHist()
{
    ui->dispH_->update();
}

bool SlicesCtrl::rangeIsEmpty() const
{
    const double span = rMax() - rMin();
    return span == 0 || !std::isfinite(span);
}

void SlicesCtrl::logEmptyRange() const
{
    qWarning().noquote() << QStringLiteral(
                                "Slice set: empty data range %1 .. %2, threshold fields left as "
                                "they are")
                                .arg(ui->rMinV_->text(), ui->rMaxV_->text());
}

// Converting between values and percentages divides by the span of the data range; an empty
// range (rMax = rMin, or the untouched range of a load without data) gives no number, and such
// a result is not written.
bool SlicesCtrl::thresholdIsNumber(double x) const
{
    if (std::isfinite(x))
        return true;
    logEmptyRange();
    return false;
}

// The percentage and the absolute value of a limit are written one from the other; `follow`
// says whether the other field is to be brought in step, so the two never call each other in a
// loop.
void SlicesCtrl::setMinThPC(double x, bool follow)
{
    if (!thresholdIsNumber(x))
        return;
    ui->minThPC_->setText(QString::number(x, 'g', 6));
    ui->minThPC_->setCursorPosition(0);
    repaintHist();
    if (follow)
        setMinTh(rMin() + (rMax() - rMin()) * lowPC() / 100, false);
    emit paintPImg();
    repaintHist();
}

void SlicesCtrl::setMaxThPC(double x, bool follow)
{
    if (!thresholdIsNumber(x))
        return;
    ui->maxThPC_->setText(QString::number(x, 'g', 6));
    ui->maxThPC_->setCursorPosition(0);
    repaintHist();
    if (follow)
        setMaxTh(rMin() + (rMax() - rMin()) * highPC() / 100, false);
    emit paintPImg();
    repaintHist();
}

void SlicesCtrl::setMinTh(double x, bool follow)
{
    if (!thresholdIsNumber(x))
        return;
    ui->minTh_->setText(QString::number(x, 'g', 6));
    ui->minTh_->setCursorPosition(0);
    if (follow)
        setMinThPC((minTh() - rMin()) / (rMax() - rMin()) * 100, false);
    emit paintPImg();
    repaintHist();
}

void SlicesCtrl::setMaxTh(double x, bool follow)
{
    if (!thresholdIsNumber(x))
        return;
    ui->maxTh_->setText(QString::number(x, 'g', 6));
    ui->maxTh_->setCursorPosition(0);
    if (follow)
        setMaxThPC((maxTh() - rMin()) / (rMax() - rMin()) * 100, false);
    emit paintPImg();
    repaintHist();
}

void SlicesCtrl::updatedMinTh()
{
    setMinThPC((minTh() - rMin()) / (rMax() - rMin()) * 100, false);
}

void SlicesCtrl::updatedMaxTh()
{
    setMaxThPC((maxTh() - rMin()) / (rMax() - rMin()) * 100, false);
}

void SlicesCtrl::updatedMinThPC()
{
    setMinTh(rMin() + (rMax() - rMin()) * lowPC() / 100, false);
}

void SlicesCtrl::updatedMaxThPC()
{
    setMaxTh(rMin() + (rMax() - rMin()) * highPC() / 100, false);
}

void SlicesCtrl::noticedLoadFilesFinished()
{
    // Loads chosen one after another finish in turn on the loader thread. Until the last one
    // has finished the loader still writes the data, and only the last one's data stay.
    if (m_pendingLoads > 0 && --m_pendingLoads > 0)
        return;
    ui->rMinV_->setText(QString::number(m_datas->dMin, 'g', 6));
    ui->rMaxV_->setText(QString::number(m_datas->dMax, 'g', 6));
    // The percentages stay; the absolute limits follow the new range. An empty range has no
    // limits to follow: all four fields stay as they are.
    if (rangeIsEmpty()) {
        logEmptyRange();
    } else {
        setMinTh(rMin() + (rMax() - rMin()) * lowPC() / 100, true);
        setMaxTh(rMin() + (rMax() - rMin()) * highPC() / 100, true);
    }
    repaintHist();
    emit paintPImg();
    emit filesLoaded();
}

void SlicesCtrl::noticedLoadedNewFile(QString fname)
{
    ui->nameList_->addItem(fname);
}

void SlicesCtrl::datasCleared()
{
    ui->nameList_->clear();
}

void SlicesCtrl::showHide(bool f)
{
    ui->showB_->setChecked(f);
    ui->showB2_->setChecked(f);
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
    if (loading() || !m_datas->histReady)
        return;
    setHistWorld();
    const QImage &img = m_datas->histImage;
    p->drawImage(l->rect(), img, QRect(0, 0, img.width() - 1, img.height() - 1));
    p->setPen(QPen(QColor(255, 0, 0, 255)));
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
    if (m.pressStat() == MouseC::MS_L)
        m_grab = std::abs(highPC() - x) <= std::abs(lowPC() - x) ? 1 : 0;
}

void SlicesCtrl::mouseMovedOnDispH()
{
    setHistWorld();
    const MouseC &m = ui->dispH_->mouse;
    const double x = ui->dispH_->coord.screenToWorldX(m.x);
    if (!(m.pressed && m.pressLeft))
        return;
    if (m_grab == 0)
        setMinThPC(x, true);
    else if (m_grab == 1)
        setMaxThPC(x, true);
    emit paintPImg();
}

void SlicesCtrl::mouseReleasedOnDispH()
{
    m_grab = -1;
}

void SlicesCtrl::selectFiles()
{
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
    connect(dlg, &QFileDialog::filesSelected, this, &SlicesCtrl::loadFiles);
    dlg->show();
}

void SlicesCtrl::loadFiles(const QStringList &files)
{
    // Counted here, before the load is queued, so that nothing reads the data once it started.
    ++m_pendingLoads;
    SliceDatas *d = m_datas;
    handOffToThread();
    QMetaObject::invokeMethod(
        d, [d, files] { d->filesSelected(files); }, Qt::QueuedConnection);
}

void SlicesCtrl::selectVColor()
{
    if (m_vColorDialog)
        m_vColorDialog->deleteLater();
    auto *dlg = new QColorDialog(m_vColor, this);
    m_vColorDialog = dlg;
    dlg->setWindowTitle(tr("Select Volume Color"));
    dlg->setOption(QColorDialog::DontUseNativeDialog, !m_useNative);
    connect(dlg, &QColorDialog::colorSelected, this, [this](const QColor &c) {
        setVColor(c);
        emit paintPImg();
    });
    dlg->show();
}

void SlicesCtrl::selectSColor()
{
    if (m_sColorDialog)
        m_sColorDialog->deleteLater();
    auto *dlg = new QColorDialog(m_sColor, this);
    m_sColorDialog = dlg;
    dlg->setWindowTitle(tr("Select Section Color"));
    dlg->setOption(QColorDialog::DontUseNativeDialog, !m_useNative);
    connect(dlg, &QColorDialog::colorSelected, this, [this](const QColor &c) {
        setSColor(c);
        emit paintPImg();
    });
    dlg->show();
}
