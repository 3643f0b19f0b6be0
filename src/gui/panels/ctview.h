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
class VolumeView;

namespace Ui {
class CtView;
}

// The 3D view window: a view of the 3D view's data (its own, or the session's). It shows the
// picture of the sets on its drawing surface, turns, pans and zooms the view with the mouse,
// and saves the picture as a raster image or as SVG.
class CtView : public QFrame
{
    Q_OBJECT

public:
    // dir: start directory of the slice sets' file dialogs and of the save dialog; view: the
    // data shown (null: data of its own).
    explicit CtView(const QString &dir = QString(), QWidget *parent = nullptr,
                    VolumeView *view = nullptr);
    ~CtView() override;

    VolumeView *volumeView() const { return model; }
    const QList<SlicesCtrl *> &sliceSets() const { return sets; }
    const ViewState &viewState() const;
    const QImage &currentPicture() const { return picture; }
    bool useNativeDialog() const { return useNative; }
    // The most recent save dialog, or null.
    QFileDialog *lastSaveDialog() const;
    // While a drag turns or pans the view and a full picture took longer than this, pictures
    // are rendered smaller, for a view that follows the mouse; the full size comes on release.
    void setPreviewBudgetMs(double ms) { previewBudgetMs = ms; }
    // True while a set loads.
    bool loading() const;

    // What a script sets: the 3D view's data does it (see VolumeView), the window follows.
    bool loadSliceSet(int set, const QStringList &files);
    bool loadSliceSet(int set, const QString &dir, const QString &pattern);
    bool setPictureSize(int width, int height);
    bool rotateView(Vec3 axis, double degrees);
    bool setWindowPC(int set, double lowPC, double highPC);
    bool setSection(int set, bool on, int position);
    // Renders the picture afresh at the size in the fields and saves it as "Save Image" does.
    bool saveTo(const QString &fname);
    // Where the picture is drawn on the panel: all of it, or with "Keep Aspect" the largest
    // rectangle of the picture's shape, centred.
    QRect pictureRect() const;

    // More sets than a script may ask for.
    static constexpr int maxSliceSets = 32;

public slots:
    void addSliceSet();

signals:
    void finishing();
    // A set's load has finished and its panel shows it.
    void sliceSetLoaded();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void paintPImg();
    void draw(QPainter *p);
    void mousePressedOnDataDisp();
    void mouseMovedOnDataDisp();
    void mouseReleasedOnDataDisp();
    void wheelMovedOnDataDisp(int step);
    void showSaveImageD();
    void saveImage(QString fname);

private:
    // A panel for the view's set `set` (from 1).
    void addPanel(int set);
    // The mouse position with the display spanning (0, 0) .. (1, 1), y upward.
    void mousePos(double &x, double &y) const;
    // The picture size in the fields (typed, not yet applied: applied first).
    void applySizeFields();
    // Renders the full picture, or a reduced one during a drag when the full one is slow.
    void renderForDisplay();

    std::unique_ptr<Ui::CtView> ui;
    VolumeView *model;
    QString dir;
    QString saveDir;
    QList<SlicesCtrl *> sets;
    QImage picture;
    MouseC *mouse = nullptr;
    ChCoord *coord = nullptr;
    double prevX = 0, prevY = 0;
    // What a drag does: turn the view, pan it, or nothing (no button held).
    enum class Drag { Turn, Pan, None };
    Drag drag = Drag::None;
    // How a drag turns the view: freely, or about the line of sight when it began in a band
    // along an edge of the picture.
    enum class Turn { Free, LeftBand, RightBand, TopBand, BottomBand };
    Turn turn = Turn::Free;
    QPointer<QFileDialog> saveDialog;
    bool useNative = false;
    double previewBudgetMs = 40;
    double lastFullMs = 0; // time of the last full-size picture
    bool reduced = false; // the picture shown is a reduced one
    QSize shownSize; // the full picture size the picture shown stands for
};
