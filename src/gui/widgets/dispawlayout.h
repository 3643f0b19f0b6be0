#pragma once

#include <QFrame>
#include <QPainter>

#include <memory>

class DispB;
class QGridLayout;
namespace Ui {
class DispAWLayout;
}

// A frame holding one DispB surface in a grid; re-announces the surface's layer and mouse
// signals as its own. Base of the image displays, which add widgets to its grid.
class DispAWLayout : public QFrame
{
    Q_OBJECT

public:
    explicit DispAWLayout(QWidget *parent = nullptr);
    ~DispAWLayout() override;

    DispB *dispB() const;

signals:
    void drawImage0(QPainter *p);
    void drawImage1(QPainter *p);
    void drawImage2(QPainter *p);
    void mouseMoved0();
    void mousePressed0();
    void mouseReleased0();
    void mouseDoubleClicked0();
    void wheelMoved0();

protected:
    QGridLayout *gridLayout() const;

private:
    std::unique_ptr<Ui::DispAWLayout> ui;
};
