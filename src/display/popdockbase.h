#pragma once

#include "display/closablebase.h"

#include <QFrame>
#include <QPointer>

#include <memory>

class QGridLayout;
namespace Ui {
class PopDockBase;
}

// Moves one content widget between its own layout (docked) and a separate window (popped out)
// with its "Pop/Dock" button. Closing the separate window docks the content again.
class PopDockBase : public QFrame
{
    Q_OBJECT

public:
    explicit PopDockBase(QWidget *parent = nullptr);
    ~PopDockBase() override;

    // Puts w where the frame currently keeps its content: docked, or in the pop window.
    void setContent(QWidget *w);
    QWidget *content() const { return contentW; }
    // The separate window; the owner gives it its title.
    ClosableBase *popBase() { return &popW; }
    bool popped() const { return poppedF; }
    void setPopped(bool p);

signals:
    void closed();

private slots:
    void popDock();
    void moveToDockBase();
    void moveToPopBase();

private:
    // Moves the content (which must be set) into layout.
    void place(QGridLayout *layout, bool popped);

    std::unique_ptr<Ui::PopDockBase> ui;
    QPointer<QWidget> contentW;
    ClosableBase popW;
    QGridLayout *popLayout;
    bool poppedF = false;
};
