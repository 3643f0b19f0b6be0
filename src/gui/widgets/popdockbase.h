#pragma once

#include "widgets/closablebase.h"

#include <QFrame>
#include <QPointer>

#include <memory>

class QGridLayout;
namespace Ui {
class PopDockBase;
}

// Moves one content widget between its own layout (docked) and a separate window (popped out)
// with its "Pop/Dock" button. Closing the separate window docks the content again.
// The separate window opens the first time at a size that shows the content (its size hint, at
// least 640 x 720, within the screen), unless the owner has sized it. Docked, the content keeps
// a minimum height of its own, so a docked picture does not collapse to a line.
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
    // The least height of the content while it is docked (0: its own minimum).
    void setDockedMinimumHeight(int h);
    int dockedMinimumHeight() const { return dockedMinH; }
    // The first size of the separate window for the current content.
    QSize initialPopSize() const;

signals:
    void closed();

private slots:
    void popDock();
    void moveToDockBase();
    void moveToPopBase();

private:
    // Moves the content (which must be set) into layout.
    void place(QGridLayout *layout, bool popped);
    void applyDockedMinimumHeight();

    std::unique_ptr<Ui::PopDockBase> ui;
    QPointer<QWidget> contentW;
    ClosableBase popW;
    QGridLayout *popLayout;
    bool poppedF = false;
    bool popSized = false; // the separate window has its first size
    int dockedMinH = 0;
    int contentMinH = 0; // the content's own minimum height, restored when it pops out
    int hostHeightBeforeDock = 0; // height of the window holding this frame before docking
};
