#pragma once

#include "session/settings.h"

#include <QFrame>

#include <memory>

class SelectAFile;
namespace Ui {
class I0ofImage;
}

// The incident intensity belonging to an image: a fixed value, or an XAFS scan file with the
// pattern that locates the energy in image file names.
class I0ofImage : public QFrame
{
    Q_OBJECT

public:
    explicit I0ofImage(QWidget *parent = nullptr);
    ~I0ofImage() override;

    void setTitle(const QString &title);
    // Shows and edits these settings from now on.
    void bind(Settings *settings, Settings::Key value, Settings::Key fromXafs,
              Settings::Key xafsFile, Settings::Key energyPattern);
    void setI0Val(double v);
    void setCalcFromXafs(bool f);
    void setEngPattern(const QString &text);
    QString i0Val() const;
    bool calcFromXafs() const;
    QString engPattern() const;
    SelectAFile *xafsFile() const;

private:
    std::unique_ptr<Ui::I0ofImage> ui;
    Settings *st = nullptr;
    Settings::Key valueKey = Settings::KeyCount;
    Settings::Key fromXafsKey = Settings::KeyCount;
    Settings::Key patternKey = Settings::KeyCount;
};
