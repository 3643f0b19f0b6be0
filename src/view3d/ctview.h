#pragma once

#include "view3d/vec3.h"
#include "view3d/volumerenderer.h"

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

public slots:
    void addSliceSet();

signals:
    void newFiles(QStringList files);
    void initNz(Vec3 nz);
    void newNz(Vec3 nzv);
    void finishing();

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
    // Writes the picture as a raster image by the suffix, or renders it as SVG. False when the
    // suffix is neither or the file could not be written, the latter with a line in the log.
    bool writePicture(const QString &fname);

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
};
