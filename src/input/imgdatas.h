#pragma once

#include <QImage>
#include <QList>
#include <QObject>

class ColorScale;
class ImgData;

// The projections of one data set, in the order they were accepted, all of one size; and where
// the I0 and background image panels keep their current images. Each image keeps the position
// of its file in the list of files selected for the set, so that a refused file leaves a gap
// instead of moving every later image into its place: the angle of a projection follows from
// its position.
class ImgDatas : public QObject
{
    Q_OBJECT

public:
    explicit ImgDatas(QObject *parent = nullptr);
    ~ImgDatas() override;

    // Shows image `index` through the colour scale; false when there is no such image.
    bool makeImage(int index, QImage &image, ColorScale &scale);

    int count() const { return int(imgs.size()); }
    // The position in the selected file list of image `index`. Images put into `imgs` directly,
    // not through add(), stand at their index.
    int position(int index) const;
    // How many files were selected for the set: one past the last position offered to add(),
    // refused files included (at least count()).
    int selectedCount() const;
    // Files offered but refused.
    int refusedCount() const { return selectedCount() - count(); }
    // Logs one line telling how many files of the set were refused, when any were.
    void reportRefused() const;

    int width = 0;
    int height = 0;
    QList<ImgData *> imgs; // owned
    ImgData **i0Img = nullptr; // not owned; the pointer there may be null
    ImgData **bgImg = nullptr; // likewise

    // The I0 and background images when they are loaded, else null.
    const ImgData *i0Image() const;
    const ImgData *bgImage() const;

public slots:
    // Loads one file as the file at `position` of the selected list (a negative position is the
    // next one) and appends it; the position counts as selected even when the file is refused.
    bool add(QString filePath, int position);
    // The same at the next position: after all files offered so far.
    bool add(QString filePath);
    // Both empty the positions too.
    void clearImgs();
    void clear();

signals:
    void imageUpdated();

private:
    QList<int> positions; // of imgs, one each
    int selected = 0; // one past the last position offered
};
