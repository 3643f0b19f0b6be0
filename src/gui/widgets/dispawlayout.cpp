/*
 * Builds the generated form and passes each of the embedded surface's layer and mouse signals on
 * through a same-named signal of its own, so owners connect to the frame instead of the surface.
 */
#include "widgets/dispawlayout.h"

#include "ui_dispawlayout.h"

DispAWLayout::DispAWLayout(QWidget *parent)
    : QFrame(parent), ui(std::make_unique<Ui::DispAWLayout>())
{
    ui->setupUi(this);
    DispB *b = ui->dispB;
    connect(b, &DispB::drawImage0, this, &DispAWLayout::drawImage0);
    connect(b, &DispB::drawImage1, this, &DispAWLayout::drawImage1);
    connect(b, &DispB::drawImage2, this, &DispAWLayout::drawImage2);
    connect(b, &DispB::mouseMoved0, this, &DispAWLayout::mouseMoved0);
    connect(b, &DispB::mousePressed0, this, &DispAWLayout::mousePressed0);
    connect(b, &DispB::mouseReleased0, this, &DispAWLayout::mouseReleased0);
    connect(b, &DispB::mouseDoubleClicked0, this, &DispAWLayout::mouseDoubleClicked0);
    connect(b, &DispB::wheelMoved0, this, &DispAWLayout::wheelMoved0);
}

// Defaulted here, where Ui::DispAWLayout is a complete type, so the unique_ptr can delete it.
DispAWLayout::~DispAWLayout() = default;

DispB *DispAWLayout::dispB() const
{
    return ui->dispB;
}

QGridLayout *DispAWLayout::gridLayout() const
{
    return ui->gridLayout;
}
