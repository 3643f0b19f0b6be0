#pragma once

#include <QImage>
#include <QList>
#include <QObject>

class ColorScale;
class ImgData;

// The projections of one data set, in the order they were accepted, all of one size; and where
// the I0 and background image panels keep their current images.
class ImgDatas : public QObject
{
    Q_OBJECT

public:
    explicit ImgDatas(QObject *parent = nullptr);
    ~ImgDatas() override;

    // Shows image `index` through the colour scale; false when there is no such image.
    bool makeImage(int index, QImage &image, ColorScale &scale);

    int count() const { return int(imgs.size()); }

    int width = 0;
    int height = 0;
    QList<ImgData *> imgs; // owned
    ImgData **i0Img = nullptr; // not owned; the pointer there may be null
    ImgData **bgImg = nullptr; // likewise

    // The I0 and background images when they are loaded, else null.
    const ImgData *i0Image() const;
    const ImgData *bgImage() const;

public slots:
    bool add(QString filePath);
    void clearImgs();
    void clear();

signals:
    void imageUpdated();
};
