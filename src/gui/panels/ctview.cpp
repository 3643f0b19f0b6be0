#include "panels/ctview.h"
#include "ui_ctview.h"

#include "support/configstore.h"
#include "support/log.h"
#include "widgets/chcoord.h"
#include "widgets/mousec.h"
#include "volume/slicedatas.h"
#include "panels/slicesctrl.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QSlider>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <numbers>

CtView::CtView(const QString &dir, QWidget *parent)
    : QFrame(parent), ui(std::make_unique<Ui::CtView>()), dir(dir), saveDir(dir)
{
    ui->setupUi(this);
    mouse = &ui->dispA_->mouse;
    coord = &ui->dispA_->coord;
    mode = 2;
    useNative =
        ConfigStore::instance().value(QStringLiteral("native_dialog"), QStringLiteral("0")).toInt()
        == 1;
    for (const QByteArray &f : QImageWriter::supportedImageFormats()) {
        const QString name = QString::fromLatin1(f).toLower();
        if (!formats.contains(name))
            formats << name;
    }
    ui->saveImage_->setToolTip(
        tr("Supported File Types are : %1\n and also SVG.").arg(formats.join(QLatin1Char(' '))));
    view = ViewState();
    emit initNz(view.nz);
    addSliceSet();

    connect(ui->addSliceSet_, &QPushButton::clicked, this, &CtView::addSliceSet);
    connect(ui->dispA_, &DispA::drawImage2, this, &CtView::draw);
    connect(mouse, &MouseC::mPressed, this, &CtView::mousePressedOnDataDisp);
    connect(mouse, &MouseC::mMoved, this, &CtView::mouseMovedOnDataDisp);
    connect(mouse, &MouseC::mReleased, this, &CtView::mouseReleasedOnDataDisp);
    connect(mouse, &MouseC::wMoved, this, &CtView::wheelMovedOnDataDisp);
    connect(ui->saveImage_, &QPushButton::clicked, this, &CtView::showSaveImageD);
    connect(ui->keepAspect_, &QCheckBox::toggled, ui->dispA_, qOverload<>(&QWidget::update));
}

CtView::~CtView()
{
    delete saveDialog; // has no parent
}

QFileDialog *CtView::lastSaveDialog() const
{
    return saveDialog;
}

void CtView::closeEvent(QCloseEvent *event)
{
    emit finishing();
    QFrame::closeEvent(event);
}

void CtView::addSliceSet()
{
    static const struct
    {
        QColor v, s;
    } colours[] = {
        {QColor(0, 127, 127), QColor(127, 0, 0)},
        {QColor(127, 0, 127), QColor(0, 127, 0)},
        {QColor(127, 127, 0), QColor(0, 0, 127)},
    };
    const int i = int(sets.size());
    auto *s = new SlicesCtrl(dir, this);
    s->setUseNative(useNative);
    s->setVColor(colours[i % 3].v);
    s->setSColor(colours[i % 3].s);
    s->setSetupNumber(i + 1);
    if (i > 0)
        s->setAlpha(128);
    connect(s, &SlicesCtrl::paintPImg, this, &CtView::paintPImg);
    connect(s, &SlicesCtrl::changedSliderStat, this, &CtView::changedSliderStat);
    connect(s, &SlicesCtrl::filesLoaded, this, &CtView::sliceSetLoaded);
    connect(this, &CtView::initNz, s, &SlicesCtrl::initNz);
    connect(this, &CtView::newNz, s, &SlicesCtrl::newNz);
    ui->slicesCtrlsLayout_->addWidget(s, i, 0);
    sets.append(s);
}

RenderSets CtView::renderSets() const
{
    RenderSets r;
    for (SlicesCtrl *s : sets)
        if (!s->loading())
            r.append({s->datas(), s->look()});
    return r;
}

int CtView::pictureWidth() const
{
    return ui->imgPixWidth_->text().toInt();
}

int CtView::pictureHeight() const
{
    return ui->imgPixHeight_->text().toInt();
}

void CtView::updateNvs(Vec3 rax, double th)
{
    view.rotate(rax, th);
    emit newNz(view.nz);
    paintPImg();
}

void CtView::paintPImg()
{
    renderForDisplay();
    ui->dispA_->update();
}

void CtView::renderForDisplay()
{
    const int pw = pictureWidth();
    const int ph = pictureHeight();
    shownSize = QSize(pw, ph);
    const bool dragging = mode != 2;
    if (dragging && lastFullMs > previewBudgetMs && pw > 0 && ph > 0) {
        // Rendering time grows with the pixels: shrink both sides alike so that the picture
        // fits the budget, and widen the pixels so that it shows the same part of the volume.
        const double f = std::clamp(std::sqrt(previewBudgetMs / lastFullMs), 0.1, 1.0);
        const int rw = std::max(1, int(pw * f));
        const int rh = std::max(1, int(std::lround(double(ph) * rw / pw)));
        ViewState coarse = view;
        coarse.scale = view.scale * pw / rw;
        picture = renderPicture(renderSets(), coarse, rw, rh);
        reduced = true;
        return;
    }
    QElapsedTimer timer;
    timer.start();
    picture = renderPicture(renderSets(), view, pw, ph);
    lastFullMs = timer.nsecsElapsed() / 1e6;
    reduced = false;
}

void CtView::paintPImg0(QPainter &p, int pw, int ph)
{
    ::paintPImg0(p, renderSets(), view, pw, ph);
}

void CtView::changedSliderStat()
{
    auto *from = qobject_cast<SlicesCtrl *>(sender());
    if (from && ui->linkCSection_->isChecked()) {
        const int value = from->cSlider();
        const bool fixed = from->csFixDir();
        for (SlicesCtrl *s : std::as_const(sets)) {
            if (s == from)
                continue;
            auto *slider = s->findChild<QSlider *>(QStringLiteral("cSlider_"));
            auto *fix = s->findChild<QCheckBox *>(QStringLiteral("csFixDir_"));
            if (slider && slider->value() != value)
                slider->setValue(value);
            if (fix && fix->isChecked() != fixed)
                fix->setChecked(fixed);
        }
    }
    paintPImg();
}

void CtView::draw(QPainter *p)
{
    bool any = false;
    for (SlicesCtrl *s : std::as_const(sets))
        if (!s->loading() && s->datas()->hasData)
            any = true;
    if (!any || picture.isNull())
        return;
    p->drawImage(pictureRect(), picture);
}

QRect CtView::pictureRect() const
{
    const QRect whole(0, 0, ui->dispA_->width(), ui->dispA_->height());
    if (!ui->keepAspect_->isChecked() || shownSize.isEmpty() || whole.isEmpty())
        return whole;
    // Panel pixels per picture pixel, the same both ways; the spare room goes to both sides.
    const QSize fitted = shownSize.scaled(whole.size(), Qt::KeepAspectRatio);
    QRect r(QPoint(0, 0), fitted);
    r.moveCenter(whole.center());
    return r;
}

void CtView::mousePos(double &x, double &y) const
{
    coord->setScreen(0, ui->dispA_->height() - 1, ui->dispA_->width() - 1, 0);
    coord->setWorld(0, 0, 1, 1);
    x = coord->screenToWorldX(mouse->x);
    y = coord->screenToWorldY(mouse->y);
}

void CtView::mousePressedOnDataDisp()
{
    mousePos(prevX, prevY);
    switch (mouse->pressStat()) {
    case MouseC::MS_R:
    case MouseC::MS_SL:
        mode = 1;
        break;
    case MouseC::MS_L:
        mode = 0;
        if (prevY > 0.85)
            rotMode = 3;
        else if (prevY < 0.15)
            rotMode = 4;
        else if (prevX > 0.85)
            rotMode = 2;
        else if (prevX < 0.15)
            rotMode = 1;
        else
            rotMode = 0;
        break;
    default:
        mode = 2;
        break;
    }
}

void CtView::mouseMovedOnDataDisp()
{
    double x = 0, y = 0;
    mousePos(x, y);
    const double dx = x - prevX;
    const double dy = y - prevY;
    constexpr double pi = std::numbers::pi;
    if (mode == 1) {
        // The extent of the full picture, also while a reduced one is shown.
        const QSize full = picture.isNull() ? QSize(0, 0) : shownSize;
        const double w = std::trunc(full.width() * view.scale);
        const double h = std::trunc(full.height() * view.scale);
        view.shift = view.shift + view.ny * (dy * h) - view.nx * (dx * w);
        paintPImg();
    } else if (mode == 0) {
        switch (rotMode) {
        case 0: {
            const double g = std::sqrt(dx * dx + dy * dy);
            if (g > 0)
                updateNvs((dx / g) * view.ny + (dy / g) * view.nx, g * pi);
            break;
        }
        case 1:
            updateNvs(view.nz, dy * pi);
            break;
        case 2:
            updateNvs(view.nz, -dy * pi);
            break;
        case 3:
            updateNvs(view.nz, dx * pi);
            break;
        case 4:
            updateNvs(view.nz, -dx * pi);
            break;
        }
    }
    prevX = x;
    prevY = y;
}

void CtView::mouseReleasedOnDataDisp()
{
    mode = 2;
    if (reduced)
        paintPImg();
}

void CtView::wheelMovedOnDataDisp(int step)
{
    if (step > 0)
        view.scale *= 0.9;
    else if (step < 0)
        view.scale /= 0.9;
    paintPImg();
}

void CtView::showSaveImageD()
{
    delete saveDialog;
    // The folder last saved into, else the data root, as the other panels' dialogs start.
    saveDialog = new QFileDialog(nullptr, QString(), saveDir.isEmpty() ? dataRoot() : saveDir);
    saveDialog->setAcceptMode(QFileDialog::AcceptSave);
    saveDialog->setNameFilter(QStringLiteral("Any (* *.*)"));
    saveDialog->setOption(QFileDialog::DontUseNativeDialog, !useNative);
    connect(saveDialog, &QFileDialog::fileSelected, this, &CtView::saveImage);
    saveDialog->show();
}

void CtView::saveImage(QString fname)
{
    if (saveDialog)
        saveDir = saveDialog->directory().absolutePath();
    saveTo(fname);
}

bool CtView::writePicture(const QString &fname)
{
    const QString s = QFileInfo(fname).suffix().toLower();
    if (formats.contains(s)) {
        qDebug() << "saving" << fname;
        if (!picture.save(fname, s.toLatin1().constData())) {
            logWithFile(QStringLiteral("3D view: can't save the picture"), fname);
            return false;
        }
        return true;
    }
    if (s == QLatin1String("svg")) {
        const int pw = pictureWidth();
        const int ph = pictureHeight();
        QSvgGenerator gen;
        gen.setFileName(fname);
        gen.setSize(QSize(pw, ph));
        gen.setViewBox(QRect(0, 0, pw, ph));
        QPainter p;
        if (!p.begin(&gen)) {
            logWithFile(QStringLiteral("3D view: can't save the picture"), fname);
            return false;
        }
        if (pictureSizeOk(pw, ph))
            paintPImg0(p, pw, ph);
        return true;
    }
    return false;
}

bool CtView::loading() const
{
    return std::any_of(sets.cbegin(), sets.cend(), [](SlicesCtrl *s) { return s->loading(); });
}

// Set numbers a script may give: those of the sets there are, and for loading any up to
// maxSliceSets.
static bool setNumberOk(int set, int limit)
{
    if (set >= 1 && set <= limit)
        return true;
    qWarning().noquote()
        << QStringLiteral("3D view: no slice set %1 (sets are 1 .. %2)").arg(set).arg(limit);
    return false;
}

SlicesCtrl *CtView::sliceSet(int set) const
{
    return setNumberOk(set, int(sets.size())) ? sets.at(set - 1) : nullptr;
}

bool CtView::loadSliceSet(int set, const QStringList &files)
{
    if (!setNumberOk(set, maxSliceSets))
        return false;
    if (files.isEmpty()) {
        qWarning().noquote() << QStringLiteral("3D view: no files for slice set %1").arg(set);
        return false;
    }
    while (sets.size() < set)
        addSliceSet();
    sets.at(set - 1)->loadFiles(files);
    return true;
}

bool CtView::loadSliceSet(int set, const QString &dir, const QString &pattern)
{
    if (!setNumberOk(set, maxSliceSets))
        return false;
    // An empty name would be the working directory.
    const QDir d(dir);
    if (dir.isEmpty() || !d.exists()) {
        logWithFile(QStringLiteral("3D view: no slice directory"), dir);
        return false;
    }
    QStringList files;
    const QFileInfoList entries = d.entryInfoList({pattern}, QDir::Files | QDir::NoDotAndDotDot,
                                                  QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &fi : entries)
        files << fi.absoluteFilePath();
    if (files.isEmpty()) {
        logWithFile(QStringLiteral("3D view: no slice file matches \"%1\" in").arg(pattern), dir);
        return false;
    }
    return loadSliceSet(set, files);
}

bool CtView::setPictureSize(int width, int height)
{
    if (width <= 0 || height <= 0 || qint64(width) * height > maxPicturePixels) {
        qWarning().noquote()
            << QStringLiteral("3D view: no picture of %1 x %2 pixels").arg(width).arg(height);
        return false;
    }
    ui->imgPixWidth_->setText(QString::number(width));
    ui->imgPixHeight_->setText(QString::number(height));
    return true;
}

bool CtView::rotateView(Vec3 axis, double degrees)
{
    const double length = std::sqrt(dot(axis, axis));
    if (!(length > 0) || !std::isfinite(length) || !std::isfinite(degrees)) {
        qWarning().noquote() << QStringLiteral("3D view: no turn by %1 degrees about (%2, %3, %4)")
                                    .arg(degrees)
                                    .arg(axis.x)
                                    .arg(axis.y)
                                    .arg(axis.z);
        return false;
    }
    updateNvs(axis * (1 / length), degrees * std::numbers::pi / 180);
    return true;
}

bool CtView::setWindowPC(int set, double lowPC, double highPC)
{
    if (!std::isfinite(lowPC) || !std::isfinite(highPC)) {
        qWarning().noquote()
            << QStringLiteral("3D view: no window of %1 .. %2 %").arg(lowPC).arg(highPC);
        return false;
    }
    SlicesCtrl *s = sliceSet(set);
    if (!s)
        return false;
    s->setWindowPC(lowPC, highPC);
    return true;
}

bool CtView::setSection(int set, bool on, int position)
{
    SlicesCtrl *s = sliceSet(set);
    if (!s)
        return false;
    s->setSection(on, position);
    return true;
}

bool CtView::saveTo(const QString &fname)
{
    const QString s = QFileInfo(fname).suffix().toLower();
    if (!formats.contains(s) && s != QLatin1String("svg")) {
        logWithFile(QStringLiteral("3D view: no picture format for the suffix of"), fname);
        return false;
    }
    // At the size the fields show now, in full (not a preview of a drag).
    mode = 2;
    paintPImg();
    return writePicture(fname);
}
