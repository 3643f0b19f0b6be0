#include "panels/procctrl.h"

#include "ui_procctrl.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

int intOf(const QLineEdit *edit)
{
    return edit->text().toInt();
}

double realOf(const QLineEdit *edit)
{
    return edit->text().toDouble();
}

QString realText(double v)
{
    return QString::number(v, 'g', 6);
}

QString recordedText(int slice, double cor)
{
    return slice < 0 ? QString() : QStringLiteral("%1 at %2").arg(cor, 0, 'g', -1).arg(slice);
}

} // namespace

int initialThreadCount(int hardwareThreads)
{
    if (hardwareThreads <= 2)
        return std::max(0, hardwareThreads);
    return int(hardwareThreads * 0.8);
}

void ProcCtrl::addCentreFinding()
{
    // "Auto" sits right of the centre field, in the field's own cell.
    QGridLayout *grid = ui->gridLayout;
    auto *autoCor = new QPushButton(tr("Auto"));
    autoCor->setObjectName(QStringLiteral("AutoCor"));
    autoCor->setToolTip(tr("Find the centre of rotation of the current slice from its sinogram; "
                           "the centre is set only when the estimate is confident"));
    connect(autoCor, &QPushButton::clicked, this, &ProcCtrl::autoCorRequested);
    {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(ui->Cor), &row, &column, &rowSpan, &columnSpan);
        auto *cell = new QWidget;
        auto *line = new QHBoxLayout(cell);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(2);
        // The field keeps its width; the column grows by the button.
        ui->Cor->setMinimumWidth(ui->Cor->maximumWidth());
        autoCor->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        grid->removeWidget(ui->Cor);
        line->addWidget(ui->Cor);
        line->addWidget(autoCor);
        auto *scan = new QPushButton(tr("Scan"));
        scan->setObjectName(QStringLiteral("CorScan"));
        scan->setToolTip(tr("Reconstruct the current slice at trial centres on all workers and "
                            "plot how sharp each one is"));
        scan->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(scan, &QPushButton::clicked, this, &ProcCtrl::corScanRequested);
        line->addWidget(scan);
        // Buttons as wide as their text, so the row keeps room for the recorded centres.
        for (QPushButton *b : {autoCor, scan})
            b->setMaximumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 20);
        grid->addWidget(cell, row, column, rowSpan, columnSpan);
    }
    // "Auto Tilt" records the centres found at both ends of the slice range.
    auto *autoPair = new QPushButton(tr("Auto Tilt"));
    autoPair->setObjectName(QStringLiteral("AutoCorPair"));
    autoPair->setToolTip(tr("Find the centre at the first and the last slice of the range and "
                            "record both, so that the centre follows a tilted axis"));
    connect(autoPair, &QPushButton::clicked, this,
            [this] { emit autoCorPairRequested(sliceFrom(), sliceTo()); });
    // "Follow Rec." reconstructs each slice at the centre on the line through both recorded
    // centres instead of at the one centre.
    followBox = new QCheckBox(tr("Follow Rec."));
    followBox->setObjectName(QStringLiteral("FollowRecCoR"));
    followBox->setToolTip(tr("Reconstruct every slice at the centre on the line through the two "
                             "recorded centres (a tilted axis) instead of at the one centre"));
    connect(followBox, &QCheckBox::toggled, this, &ProcCtrl::centreRuleUpdated);
    if (auto *row = qobject_cast<QBoxLayout *>(ui->RecCoRFrame->layout())) {
        row->insertWidget(row->indexOf(ui->ClearRecCoR) + 1, autoPair);
        row->insertWidget(row->indexOf(autoPair) + 1, followBox);
    }
}

void ProcCtrl::addQualityOptions()
{
    QGridLayout *grid = ui->gridLayout;
    const int row = grid->rowCount();
    auto *label = new QLabel(tr("Filter"));
    label->setObjectName(QStringLiteral("FilterLabel"));
    grid->addWidget(label, row, 0);

    auto *cell = new QWidget;
    auto *line = new QHBoxLayout(cell);
    line->setContentsMargins(0, 0, 0, 0);
    paddingBox = new QComboBox;
    paddingBox->setObjectName(QStringLiteral("FilterPadding"));
    paddingBox->addItem(tr("No Padding"), int(FilterPadding::None));
    paddingBox->addItem(tr("Zero Padding"), int(FilterPadding::Zero));
    paddingBox->addItem(tr("Edge Padding"), int(FilterPadding::Edge));
    paddingBox->setToolTip(tr("Extend every sinogram row before filtering: without padding the "
                              "filter wraps round the row and the slice sits slightly low"));
    windowBox = new QComboBox;
    windowBox->setObjectName(QStringLiteral("FilterWindow"));
    windowBox->addItem(tr("Ram-Lak"), int(FilterWindow::RamLak));
    windowBox->addItem(tr("Shepp-Logan"), int(FilterWindow::SheppLogan));
    windowBox->addItem(tr("Cosine"), int(FilterWindow::Cosine));
    windowBox->addItem(tr("Hamming"), int(FilterWindow::Hamming));
    windowBox->addItem(tr("Hann"), int(FilterWindow::Hann));
    windowBox->setToolTip(tr("Window of the ramp filter: from Ram-Lak (sharpest) to Hann "
                             "(least noise)"));
    auto *ringLabel = new QLabel(tr("Ring Removal"));
    ringBox = new QSpinBox;
    ringBox->setObjectName(QStringLiteral("RingRemoval"));
    ringBox->setRange(0, maxRingRemovalSize);
    ringBox->setSpecialValueText(tr("Off"));
    ringBox->setToolTip(tr("Width in detector pixels of the stripe filter applied to every "
                           "sinogram; about 21 to 31 for a 2048-pixel line, 0 for off"));
    connect(ringBox, &QSpinBox::valueChanged, this, &ProcCtrl::ringRemovalUpdated);
    line->addWidget(paddingBox);
    line->addWidget(windowBox);
    line->addSpacing(8);
    line->addWidget(ringLabel);
    line->addWidget(ringBox);
    line->addStretch(1);
    grid->addWidget(cell, row, 1, 1, grid->columnCount() - 1);
}

ProcCtrl::ProcCtrl(QWidget *parent) : QFrame(parent), ui(std::make_unique<Ui::ProcCtrl>())
{
    ui->setupUi(this);
    m_sliceNo = intOf(ui->SliceNo);
    m_cor = realOf(ui->Cor);

    rotAxGroup = new QButtonGroup(this);
    rotAxGroup->addButton(ui->RotAxH);
    rotAxGroup->addButton(ui->RotAxV);
    rotAxGroup->setExclusive(true);
    ui->RotAxH->setChecked(true);

    connect(ui->SliceNo, &QLineEdit::editingFinished, this, &ProcCtrl::sliceNoEditingFinished);
    connect(ui->Cor, &QLineEdit::editingFinished, this, &ProcCtrl::corEditingFinished);
    connect(rotAxGroup, &QButtonGroup::buttonClicked, this, &ProcCtrl::rotAxSelectionChanged);
    connect(ui->AngleOriginDeg, &QLineEdit::editingFinished, this, &ProcCtrl::angleOriginUpdated);
    connect(ui->DataSetRangeDeg, &QLineEdit::editingFinished, this, &ProcCtrl::dataSetRangeUpdated);
    connect(ui->DataSetUsingImages, &QLineEdit::editingFinished, this,
            &ProcCtrl::dataSetUsingImagesUpdated);
    connect(ui->DataSetStartImageNo, &QLineEdit::editingFinished, this,
            &ProcCtrl::dataSetStartImageNoUpdated);
    connect(ui->UsePartialDataSet, &QCheckBox::toggled, this, &ProcCtrl::usePartialDataSetUpdated);
    connect(this, &ProcCtrl::usePartialDataSetUpdated, this, &ProcCtrl::showPartial);
    connect(ui->AutoExecCtCalc, &QCheckBox::toggled, this, &ProcCtrl::autoExecUpdated);
    connect(ui->RecCoR, &QPushButton::clicked, this, &ProcCtrl::recordCoR);
    connect(ui->ClearRecCoR, &QPushButton::clicked, this, &ProcCtrl::clearRecordedCoR);
    addCentreFinding();
    addQualityOptions();

    showPartial();
    clearRecordedCoR();
}

ProcCtrl::~ProcCtrl() = default;

double ProcCtrl::angleOriginDeg() const
{
    return realOf(ui->AngleOriginDeg);
}

int ProcCtrl::dataSetImages() const
{
    return intOf(ui->DataSetImages);
}

double ProcCtrl::dataSetRangeDeg() const
{
    return realOf(ui->DataSetRangeDeg);
}

bool ProcCtrl::usePartialDataSet() const
{
    return ui->UsePartialDataSet->isChecked();
}

int ProcCtrl::dataSetUsingImages() const
{
    return intOf(ui->DataSetUsingImages);
}

int ProcCtrl::dataSetStartImageNo() const
{
    return intOf(ui->DataSetStartImageNo);
}

bool ProcCtrl::autoExec() const
{
    return ui->AutoExecCtCalc->isChecked();
}

int ProcCtrl::sliceFrom() const
{
    return intOf(ui->SliceFrom);
}

int ProcCtrl::sliceTo() const
{
    return intOf(ui->SliceTo);
}

int ProcCtrl::sliceStep() const
{
    return intOf(ui->SliceStep);
}

int ProcCtrl::threads() const
{
    return ui->Threads->value();
}

PartialDataSet ProcCtrl::partialDataSet() const
{
    return {usePartialDataSet(), dataSetUsingImages(), dataSetStartImageNo()};
}

void ProcCtrl::setRotAxIsV(bool f)
{
    if (f == m_rotAxIsV)
        return;
    m_rotAxIsV = f;
    (f ? ui->RotAxV : ui->RotAxH)->setChecked(true);
    emit rotAxUpdated();
}

void ProcCtrl::setAutoExec(bool f)
{
    ui->AutoExecCtCalc->setChecked(f);
}

void ProcCtrl::setThreads(int n)
{
    ui->Threads->setValue(n);
}

void ProcCtrl::setMaxThreads(int n)
{
    ui->Threads->setMaximum(n);
    ui->MaxThreads->setText(QStringLiteral("/%1").arg(n));
}

void ProcCtrl::setRecordedCoR1(int slice, double cor)
{
    recSlice1 = slice;
    recCor1 = cor;
    showRecordedCoR();
}

void ProcCtrl::setRecordedCoR2(int slice, double cor)
{
    recSlice2 = slice;
    recCor2 = cor;
    showRecordedCoR();
}

void ProcCtrl::fillCalcParams(CalcParams &p, bool calcCt1, bool calcCt2) const
{
    p.calcCt1 = calcCt1;
    p.calcCt2 = calcCt2;
    p.rotAxIsV = m_rotAxIsV;
    p.sliceNo = m_sliceNo;
    p.cor = m_cor;
    p.recCor1 = recCor1;
    p.recCor2 = recCor2;
    p.recSlice1 = recSlice1;
    p.recSlice2 = recSlice2;
    p.angleOriginDeg = angleOriginDeg();
    p.dataSetImages = dataSetImages();
    p.dataSetRangeDeg = dataSetRangeDeg();
    p.usePartialDataSet = usePartialDataSet();
    p.dataSetUsingImages = dataSetUsingImages();
    p.dataSetStartImageNo = dataSetStartImageNo();
    p.autoExec = autoExec();
    p.sliceFrom = sliceFrom();
    p.sliceTo = sliceTo();
    // The step runs from `from` towards `to`; the magnitude of INT_MIN saturates.
    const int step = sliceStep() == INT_MIN ? INT_MAX : std::abs(sliceStep());
    p.sliceStep = p.sliceFrom > p.sliceTo ? -step : step;
    p.threads = threads();
    p.dataUpperLimit = 10;
    p.dataLowerLimit = -10;
    p.dataOffset = 10;
    p.dataDigits = 6;
    p.filter = filterOptions();
    p.ringRemoval = ringRemoval();
    p.followRecorded = followRecorded();
}

bool ProcCtrl::followRecorded() const
{
    return followBox->isChecked();
}

void ProcCtrl::setFollowRecorded(bool f)
{
    followBox->setChecked(f);
}

double ProcCtrl::centreOf(int slice) const
{
    CalcParams p;
    p.cor = m_cor;
    p.recSlice1 = recSlice1;
    p.recCor1 = recCor1;
    p.recSlice2 = recSlice2;
    p.recCor2 = recCor2;
    p.followRecorded = followRecorded();
    return sliceCentre(p, slice);
}

FilterOptions ProcCtrl::filterOptions() const
{
    return {FilterPadding(paddingBox->currentData().toInt()),
            FilterWindow(windowBox->currentData().toInt())};
}

int ProcCtrl::ringRemoval() const
{
    return ringBox->value();
}

void ProcCtrl::setFilterPadding(FilterPadding padding)
{
    paddingBox->setCurrentIndex(paddingBox->findData(int(padding)));
}

void ProcCtrl::setFilterWindow(FilterWindow window)
{
    windowBox->setCurrentIndex(windowBox->findData(int(window)));
}

void ProcCtrl::setRingRemoval(int size)
{
    ringBox->setValue(size);
}

void ProcCtrl::resetBeyondClassic()
{
    setFilterPadding(FilterPadding::None);
    setFilterWindow(FilterWindow::RamLak);
    setRingRemoval(0);
    setFollowRecorded(false);
}

void ProcCtrl::setCor(double cor)
{
    if (cor == m_cor) // a NaN on either side always counts as a change
        return;
    m_cor = cor;
    ui->Cor->setText(realText(cor));
    emit corUpdated();
}

void ProcCtrl::setSliceNoAndCor(int sliceNo, double cor)
{
    // Both values first, then the signals: a listener never sees a slice of one line with the
    // centre of another.
    const bool sliceChanged = sliceNo != m_sliceNo;
    const bool corChanged = !(cor == m_cor);
    m_sliceNo = sliceNo;
    m_cor = cor;
    ui->SliceNo->setText(QString::number(sliceNo));
    ui->Cor->setText(realText(cor));
    if (sliceChanged)
        emit sliceNoUpdated();
    if (corChanged)
        emit corUpdated();
}

void ProcCtrl::setSliceNo(int sliceNo)
{
    if (sliceNo == m_sliceNo)
        return;
    m_sliceNo = sliceNo;
    ui->SliceNo->setText(QString::number(sliceNo));
    emit sliceNoUpdated();
}

void ProcCtrl::setSliceFrom(int from)
{
    ui->SliceFrom->setText(QString::number(from));
}

void ProcCtrl::setSliceTo(int to)
{
    ui->SliceTo->setText(QString::number(to));
}

void ProcCtrl::setSliceStep(int step)
{
    ui->SliceStep->setText(QString::number(step));
}

void ProcCtrl::setAngleOriginDeg(double deg)
{
    ui->AngleOriginDeg->setText(realText(deg));
}

void ProcCtrl::setDataSetRangeDeg(double deg)
{
    ui->DataSetRangeDeg->setText(realText(deg));
}

void ProcCtrl::setDataSetImages(int no)
{
    ui->DataSetImages->setText(QString::number(no));
}

void ProcCtrl::setDataSetUsingImages(int images)
{
    ui->DataSetUsingImages->setText(QString::number(images));
}

void ProcCtrl::setDataSetStartImageNo(int no)
{
    ui->DataSetStartImageNo->setText(QString::number(no));
}

void ProcCtrl::setUsePartialDataSet(bool f)
{
    ui->UsePartialDataSet->setChecked(f);
}

void ProcCtrl::showPartial()
{
    ui->UsePartialDataSetParams->setVisible(ui->UsePartialDataSet->isChecked());
}

void ProcCtrl::recordCoR()
{
    recSlice2 = recSlice1;
    recCor2 = recCor1;
    recSlice1 = m_sliceNo;
    recCor1 = m_cor;
    showRecordedCoR();
}

void ProcCtrl::sliceNoEditingFinished()
{
    const int v = intOf(ui->SliceNo);
    if (v == m_sliceNo)
        return;
    m_sliceNo = v;
    emit sliceNoUpdated();
}

void ProcCtrl::corEditingFinished()
{
    const double v = realOf(ui->Cor);
    if (v == m_cor)
        return;
    m_cor = v;
    emit corUpdated();
}

void ProcCtrl::rotAxSelectionChanged(QAbstractButton *)
{
    const bool v = ui->RotAxV->isChecked();
    if (v == m_rotAxIsV)
        return;
    m_rotAxIsV = v;
    emit rotAxUpdated();
}

void ProcCtrl::clearRecordedCoR()
{
    recSlice1 = recSlice2 = -1;
    recCor1 = recCor2 = 0.0;
    showRecordedCoR();
}

void ProcCtrl::showRecordedCoR()
{
    ui->RecordedCoR1->setText(recordedText(recSlice1, recCor1));
    ui->RecordedCoR2->setText(recordedText(recSlice2, recCor2));
    if (followBox && followBox->isChecked())
        emit centreRuleUpdated();
}
