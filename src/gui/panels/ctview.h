#pragma once

#include "volume/vec3.h"
#include "volume/volumerenderer.h"

#include <QFrame>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>

class ChCoord;
class MouseC;
class QCloseEvent;
class QFileDialog;
class QPainter;
class SlicesCtrl;

namespace Ui {
class CtView;
}

// The 3D view window: renders the slice sets of its panels into a picture, shows it on its
// drawing surface, turns, pans and zooms the view with the mouse and saves the picture as a
// raster image or as SVG.
class CtView : public QFrame
{
    Q_OBJECT

public:
    // dir: start directory of the slice sets' file dialogs and of the save dialog.
    explicit CtView(const QString &dir = QString(), QWidget *parent = nullptr);
    ~CtView() override;

    const QList<SlicesCtrl *> &sliceSets() const { return sets; }
    const ViewState &viewState() const { return view; }
    const QImage &currentPicture() const { return picture; }
    bool useNativeDialog() const { return useNative; }
    // The most recent save dialog, or null.
    QFileDialog *lastSaveDialog() const;
    // While a drag turns or pans the view and a full picture took longer than this, pictures
    // are rendered smaller, for a view that follows the mouse; the full size comes on release.
    void setPreviewBudgetMs(double ms) { previewBudgetMs = ms; }
    // True while a set loads.
    bool loading() const;

    // What a script sets. Sets are numbered from 1, as their "Show Setup" switches are. Each
    // returns false, with one line in the log, when it cannot do what it is asked and then
    // changes nothing.
    //
    // Loads the files as set `set`, adding sets until it exists, as "Select" on the set's panel
    // does; sliceSetLoaded() tells when it is in.
    bool loadSliceSet(int set, const QStringList &files);
    // The files of dir matching the wildcard pattern, in name order, as set `set`.
    bool loadSliceSet(int set, const QString &dir, const QString &pattern);
    // The picture size fields; the next picture has that size.
    bool setPictureSize(int width, int height);
    // Turns the view by `degrees` about the axis given in volume coordinates, of any length, as
    // a mouse drag turns it.
    bool rotateView(Vec3 axis, double degrees);
    // The set's percent window, its absolute limits following.
    bool setWindowPC(int set, double lowPC, double highPC);
    // The set's "Show C. Section" and cross-section slider (-100 .. 100, brought into range).
    bool setSection(int set, bool on, int position);
    // Renders the picture afresh at the size in the fields and saves it as "Save Image" does.
    bool saveTo(const QString &fname);
    // Where the picture is drawn on the panel: all of it, or with "Keep Aspect" the largest
    // rectangle of the picture's shape, centred.
    QRect pictureRect() const;

    // More sets than a script may ask for; each set has a loader thread of its own.
    static constexpr int maxSliceSets = 32;

public slots:
    void addSliceSet();

signals:
    void newFiles(QStringList files);
    void initNz(Vec3 nz);
    void newNz(Vec3 nzv);
    void finishing();
    // A set's load has finished and its panel shows it.
    void sliceSetLoaded();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void updateNvs(Vec3 rax, double th);
    void paintPImg();
    void changedSliderStat();
    void draw(QPainter *p);
    void mousePressedOnDataDisp();
    void mouseMovedOnDataDisp();
    void mouseReleasedOnDataDisp();
    void wheelMovedOnDataDisp(int step);
    void showSaveImageD();
    void saveImage(QString fname);

private:
    // Paints a pw x ph picture of the current view with the sets not loading.
    void paintPImg0(QPainter &p, int pw, int ph);
    // The sets that may be read now: those not loading.
    RenderSets renderSets() const;
    // The mouse position with the display spanning (0, 0) .. (1, 1), y upward.
    void mousePos(double &x, double &y) const;
    int pictureWidth() const;
    int pictureHeight() const;
    // Renders the full picture, or a reduced one during a drag when the full one is slow.
    void renderForDisplay();
    // Writes the picture as a raster image by the suffix, or renders it as SVG. False when the
    // suffix is neither or the file could not be written, the latter with a line in the log.
    bool writePicture(const QString &fname);
    // The panel of set `set` (from 1), or null with a line in the log.
    SlicesCtrl *sliceSet(int set) const;

    std::unique_ptr<Ui::CtView> ui;
    QString dir;
    QString saveDir;
    QStringList formats;
    QList<SlicesCtrl *> sets;
    QImage picture;
    ViewState view;
    MouseC *mouse = nullptr;
    ChCoord *coord = nullptr;
    double prevX = 0, prevY = 0;
    int mode = 2; // 0 rotate, 1 pan, 2 none
    int rotMode = 0; // 0 free, 1 left band, 2 right band, 3 top band, 4 bottom band
    QPointer<QFileDialog> saveDialog;
    bool useNative = false;
    double previewBudgetMs = 40;
    double lastFullMs = 0; // time of the last full-size picture
    bool reduced = false; // the picture shown is a reduced one
    QSize shownSize; // the full picture size the picture shown stands for
};
