/*
 * Shows the picture rendered by a VolumeView and lets the mouse steer it. Whenever the model
 * changes, the picture is rendered again at the size in the width and height fields, and the
 * drawing surface's draw callback paints it into pictureRect. A press picks a drag mode (pan, free
 * turn, or a turn about nz from an edge band). Each move then turns or pans the model by the
 * change since the previous move, and the wheel zooms. During a drag, if full renders are slow,
 * reduced pictures stand in and a full one follows on release. The window keeps one SlicesCtrl
 * panel per model set, and the script-facing methods pass straight to the model.
 */
#include "panels/ctview.h"
#include "ui_ctview.h"

#include "panels/slicesctrl.h"
#include "support/configstore.h"
#include "volume/slicedatas.h"
#include "volume/volumeset.h"
#include "volume/volumeview.h"
#include "widgets/chcoord.h"
#include "widgets/mousec.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QPainter>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <numbers>

CtView::CtView(const QString &dir, QWidget *parent, VolumeView *view)
    : QFrame(parent),
      ui(std::make_unique<Ui::CtView>()),
      model(view ? view : new VolumeView(this)),
      dir(dir),
      saveDir(dir)
{
    ui->setupUi(this);
    mouse = &ui->dispA_->mouse;
    coord = &ui->dispA_->coord;
    // Only the stored text "1" turns native dialogs on; a missing key reads as "0".
    useNative =
        ConfigStore::instance().value(QStringLiteral("native_dialog"), QStringLiteral("0")).toInt()
        == 1;
    ui->saveImage_->setToolTip(tr("Supported File Types are : %1\n and also SVG.")
                                   .arg(model->formats().join(QLatin1Char(' '))));
    // Panels for the sets the model already holds; sets added later arrive through setAdded.
    for (int k = 1; k <= model->sets().size(); ++k)
        addPanel(k);
    const auto showSize = [this] {
        ui->imgPixWidth_->setText(QString::number(model->pictureWidth()));
        ui->imgPixHeight_->setText(QString::number(model->pictureHeight()));
    };
    showSize();
    connect(model, &VolumeView::pictureSizeChanged, this, showSize);
    connect(model, &VolumeView::setAdded, this, &CtView::addPanel);
    connect(model, &VolumeView::setLoaded, this, &CtView::sliceSetLoaded);
    // Every model change renders the picture again before repainting.
    connect(model, &VolumeView::changed, this, &CtView::paintPImg);
    ui->linkCSection_->setChecked(model->linkedSections());
    connect(ui->linkCSection_, &QCheckBox::toggled, model, &VolumeView::setLinkedSections);

    connect(ui->addSliceSet_, &QPushButton::clicked, this, &CtView::addSliceSet);
    connect(ui->dispA_, &DispA::drawImage2, this, &CtView::draw);
    connect(mouse, &MouseC::mPressed, this, &CtView::mousePressedOnDataDisp);
    connect(mouse, &MouseC::mMoved, this, &CtView::mouseMovedOnDataDisp);
    connect(mouse, &MouseC::mReleased, this, &CtView::mouseReleasedOnDataDisp);
    connect(mouse, &MouseC::wMoved, this, &CtView::wheelMovedOnDataDisp);
    connect(ui->saveImage_, &QPushButton::clicked, this, &CtView::showSaveImageD);
    // The toggle only repaints, because pictureRect reads the check box each time it draws.
    connect(ui->keepAspect_, &QCheckBox::toggled, ui->dispA_, qOverload<>(&QWidget::update));
}

CtView::~CtView()
{
    // The dialog has no parent, so Qt never deletes it; a QPointer that is null makes this delete
    // do nothing.
    delete saveDialog; // has no parent
}

QFileDialog *CtView::lastSaveDialog() const
{
    return saveDialog;
}

const ViewState &CtView::viewState() const
{
    return model->view();
}

void CtView::closeEvent(QCloseEvent *event)
{
    emit finishing();
    QFrame::closeEvent(event);
}

void CtView::addSliceSet()
{
    model->addSet();
}

void CtView::addPanel(int set)
{
    // Sets count from 1, so set k is entry k-1 of the model's list and takes grid row k-1.
    VolumeSet *data = model->sets().at(set - 1);
    auto *s = new SlicesCtrl(dir, this, data);
    s->setUseNative(useNative);
    s->setSetupNumber(set);
    ui->slicesCtrlsLayout_->addWidget(s, set - 1, 0);
    sets.append(s);
}

bool CtView::loading() const
{
    return model->loading();
}

void CtView::applySizeFields()
{
    // Text that is not a number reads as 0.
    const int w = ui->imgPixWidth_->text().toInt();
    const int h = ui->imgPixHeight_->text().toInt();
    if (w != model->pictureWidth() || h != model->pictureHeight()) {
        // setPictureSize would emit changed, which calls paintPImg and applySizeFields again.
        // Blocking the model's signals stops that re-entry while the size is applied from within a
        // render.
        const QSignalBlocker quiet(model);
        model->setPictureSize(w, h);
    }
}

void CtView::paintPImg()
{
    renderForDisplay();
    ui->dispA_->update();
}

void CtView::renderForDisplay()
{
    applySizeFields();
    const int pw = ui->imgPixWidth_->text().toInt();
    const int ph = ui->imgPixHeight_->text().toInt();
    // shownSize is the full size even when a reduced picture is rendered; panning and pictureRect
    // work from it.
    shownSize = QSize(pw, ph);
    const bool dragging = drag != Drag::None;
    // lastFullMs starts at 0, so the first drag renders in full. For example, a budget of 40 ms
    // and a last full render of 160 ms give f = sqrt(0.25) = 0.5: each side is halved and about a
    // quarter of the pixels are rendered. The clamp keeps f no smaller than 0.1.
    if (dragging && lastFullMs > previewBudgetMs && pw > 0 && ph > 0) {
        // Rendering time grows with the pixels: a smaller picture follows the mouse.
        const double f = std::clamp(std::sqrt(previewBudgetMs / lastFullMs), 0.1, 1.0);
        picture = model->renderPreview(pw, ph, f);
        reduced = true;
        return;
    }
    QElapsedTimer timer;
    timer.start();
    picture = model->render(pw, ph);
    // nsecsElapsed is converted to milliseconds as a double, to compare with previewBudgetMs.
    lastFullMs = timer.nsecsElapsed() / 1e6;
    reduced = false;
}

void CtView::draw(QPainter *p)
{
    if (!model->hasData() || picture.isNull())
        return;
    // A reduced picture is stretched over the same rectangle as a full one would fill.
    p->drawImage(pictureRect(), picture);
}

QRect CtView::pictureRect() const
{
    const QRect whole(0, 0, ui->dispA_->width(), ui->dispA_->height());
    // An empty size (zero or negative on either side) falls back to the whole panel.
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
    // The bottom pixel row maps to world y 0 and the top row to 1; x runs from 0 at the left to 1
    // at the right.
    coord->setScreen(0, ui->dispA_->height() - 1, ui->dispA_->width() - 1, 0);
    coord->setWorld(0, 0, 1, 1);
    x = coord->screenToWorldX(mouse->x);
    y = coord->screenToWorldY(mouse->y);
}

void CtView::mousePressedOnDataDisp()
{
    mousePos(prevX, prevY);
    // Right button and MS_SL pan, left turns, and any other state leaves no drag.
    switch (mouse->pressStat()) {
    case MouseC::MS_R:
    case MouseC::MS_SL:
        drag = Drag::Pan;
        break;
    case MouseC::MS_L:
        drag = Drag::Turn;
        // The top and bottom bands are tested first, so a press in a corner such as (0.9, 0.9)
        // picks TopBand.
        if (prevY > 0.85)
            turn = Turn::TopBand;
        else if (prevY < 0.15)
            turn = Turn::BottomBand;
        else if (prevX > 0.85)
            turn = Turn::RightBand;
        else if (prevX < 0.15)
            turn = Turn::LeftBand;
        else
            turn = Turn::Free;
        break;
    default:
        drag = Drag::None;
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
    const ViewState &view = model->view();
    if (drag == Drag::Pan) {
        // The extent of the full picture, also while a reduced one is shown.
        const QSize full = picture.isNull() ? QSize(0, 0) : shownSize;
        // The unit-square shift times the scaled full size gives the pan in pixels; for example,
        // dx 0.1 on a 500-pixel width at scale 1 is 50.
        const double w = std::trunc(full.width() * view.scale);
        const double h = std::trunc(full.height() * view.scale);
        model->pan(view.ny * (dy * h) - view.nx * (dx * w));
    } else if (drag == Drag::Turn) {
        switch (turn) {
        case Turn::Free: {
            // g is the drag length in display units; with g = 0 (no move) there is no direction
            // and nothing turns.
            const double g = std::sqrt(dx * dx + dy * dy);
            if (g > 0)
                model->turn((dx / g) * view.ny + (dy / g) * view.nx, g * pi);
            break;
        }
        case Turn::LeftBand:
            // The edge bands turn about nz, with opposite signs on opposite edges, so one circling
            // motion turns the same way along every edge.
            model->turn(view.nz, dy * pi);
            break;
        case Turn::RightBand:
            model->turn(view.nz, -dy * pi);
            break;
        case Turn::TopBand:
            model->turn(view.nz, dx * pi);
            break;
        case Turn::BottomBand:
            model->turn(view.nz, -dx * pi);
            break;
        }
    }
    // Deltas are measured from the previous move, not from the press.
    prevX = x;
    prevY = y;
}

void CtView::mouseReleasedOnDataDisp()
{
    drag = Drag::None;
    // A drag that ended on a reduced picture gets a full one now.
    if (reduced)
        paintPImg();
}

void CtView::wheelMovedOnDataDisp(int step)
{
    model->zoom(step);
}

void CtView::showSaveImageD()
{
    // Each request replaces the previous dialog, and deleting the old one also removes its
    // connection to saveImage.
    delete saveDialog;
    // The folder last saved into, else the data root, as the other panels' dialogs start.
    saveDialog = new QFileDialog(nullptr, QString(), saveDir.isEmpty() ? dataRoot() : saveDir);
    saveDialog->setAcceptMode(QFileDialog::AcceptSave);
    saveDialog->setNameFilter(QStringLiteral("Any (* *.*)"));
    // The Qt dialog is used unless native dialogs are configured.
    saveDialog->setOption(QFileDialog::DontUseNativeDialog, !useNative);
    connect(saveDialog, &QFileDialog::fileSelected, this, &CtView::saveImage);
    saveDialog->show();
}

void CtView::saveImage(QString fname)
{
    // The folder is remembered for the next dialog, unless the dialog has already gone.
    if (saveDialog)
        saveDir = saveDialog->directory().absolutePath();
    saveTo(fname);
}

bool CtView::saveTo(const QString &fname)
{
    // At the size the fields show now, in full (not a preview of a drag).
    applySizeFields();
    // Clearing the drag ends any drag in progress and makes the following paintPImg render at full
    // size instead of as a preview.
    drag = Drag::None;
    const bool saved = model->saveTo(fname);
    paintPImg();
    return saved;
}

bool CtView::loadSliceSet(int set, const QStringList &files)
{
    return model->loadSet(set, files);
}

bool CtView::loadSliceSet(int set, const QString &d, const QString &pattern)
{
    return model->loadSet(set, d, pattern);
}

bool CtView::setPictureSize(int width, int height)
{
    return model->setPictureSize(width, height);
}

bool CtView::rotateView(Vec3 axis, double degrees)
{
    return model->rotate(axis, degrees);
}

bool CtView::setWindowPC(int set, double lowPC, double highPC)
{
    return model->setWindowPC(set, lowPC, highPC);
}

bool CtView::setSection(int set, bool on, int position)
{
    return model->setSection(set, on, position);
}
