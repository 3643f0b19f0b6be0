/*
 * Processing-parameter panel whose fields are bound to one Settings object: its own until
 * setSettings hands it another. Getters read that object and setters write it; the widgets follow
 * through the bindings, and settingChanged turns key changes into the field's own signal. Besides
 * the designer form, the constructor adds centre-finding buttons and a row of filter, ring-removal
 * and precision choices, which must exist before setSettings binds them. Two recorded centres are
 * kept in the settings as a newest and a previous (slice, centre) pair and shown as text, with a
 * negative slice meaning none.
 */
#include "panels/procctrl.h"

#include "ui_procctrl.h"
#include "widgets/readout.h"
#include "widgets/settingsbinding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "processing/ringremoval.h"

namespace {

QString recordedText(int slice, double cor)
{
    // A negative slice means nothing is recorded and gives empty text; slice 2047 with centre
    // 1023.25 gives "1023.25 at 2047".
    return slice < 0 ? QString() : QStringLiteral("%1 at %2").arg(cor, 0, 'g', -1).arg(slice);
}

} // namespace

// Moves the centre field out of its grid cell into a row with "Auto" and "Scan", and puts that row
// back in the same cell. It also adds "Auto Tilt" and the "Follow Rec." box beside the clear
// button of the recorded centres.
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
        // The field's cell and spans are read before the field leaves the grid, because they are
        // needed to place the new row there.
        grid->getItemPosition(grid->indexOf(ui->Cor), &row, &column, &rowSpan, &columnSpan);
        auto *cell = new QWidget;
        auto *line = new QHBoxLayout(cell);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(2);
        // The field keeps its width; the column grows by the button.
        ui->Cor->setMinimumWidth(ui->Cor->maximumWidth());
        autoCor->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Taking the field out of the grid first lets the row layout become its parent, inside the
        // new cell.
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
    // The two widgets are inserted only when the frame's layout is a box layout: "Auto Tilt" right
    // after the clear button, then the check box right after it.
    if (auto *row = qobject_cast<QBoxLayout *>(ui->RecCoRFrame->layout())) {
        row->insertWidget(row->indexOf(ui->ClearRecCoR) + 1, autoPair);
        row->insertWidget(row->indexOf(autoPair) + 1, followBox);
    }
}

// Builds one row holding filter padding, filter window, ring-removal width and precision, and
// appends it below everything in the form's grid.
void ProcCtrl::addQualityOptions()
{
    qualityRow = new QFrame;
    qualityRow->setObjectName(QStringLiteral("QualityOptions"));
    auto *line = new QHBoxLayout(qualityRow);
    line->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(tr("Filter"));
    label->setObjectName(QStringLiteral("FilterLabel"));
    line->addWidget(label);
    paddingBox = new QComboBox;
    paddingBox->setObjectName(QStringLiteral("FilterPadding"));
    // Each item carries its enum value as an int, which Bind::comboData stores in the setting and
    // the matching setters write.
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
    // At 0 the box shows "Off" instead of a number.
    ringBox->setRange(0, maxRingRemovalSize);
    ringBox->setSpecialValueText(tr("Off"));
    ringBox->setToolTip(tr("Width in detector pixels of the stripe filter applied to every "
                           "sinogram; about 21 to 31 for a 2048-pixel line, 0 for off"));
    precisionBox = new QComboBox;
    precisionBox->setObjectName(QStringLiteral("Precision"));
    precisionBox->addItem(tr("Double"), int(Precision::Double));
    precisionBox->addItem(tr("Single"), int(Precision::Single));
    precisionBox->setToolTip(tr("Precision of the CT2 reconstruction: single is about twice as "
                                "fast and within 1e-5 of a slice's value range"));
    line->addWidget(paddingBox);
    line->addWidget(windowBox);
    line->addSpacing(8);
    line->addWidget(ringLabel);
    line->addWidget(ringBox);
    line->addSpacing(8);
    line->addWidget(new QLabel(tr("Precision")));
    line->addWidget(precisionBox);
    line->addStretch(1);
    QGridLayout *grid = ui->gridLayout;
    // rowCount() is the first free row; the row spans every column.
    grid->addWidget(qualityRow, grid->rowCount(), 0, 1, grid->columnCount());
}

ProcCtrl::ProcCtrl(QWidget *parent)
    : QFrame(parent), ui(std::make_unique<Ui::ProcCtrl>()), st(new Settings(this))
{
    ui->setupUi(this);
    // Room for a centre with two decimals on a 2048-pixel line.
    for (QLineEdit *recorded : {ui->RecordedCoR1, ui->RecordedCoR2})
        ReadOut::fit(recorded, recordedText(2047, 1023.25));
    // These two calls create followBox and the quality combo boxes, so they must run before
    // setSettings binds those widgets.
    addCentreFinding();
    addQualityOptions();
    connect(ui->RecCoR, &QPushButton::clicked, this, [this] {
        // The current centre becomes the newest recorded one, the newest the previous one.
        setRecordedCoR2(st->integer(Settings::RecSlice1), st->real(Settings::RecCor1));
        setRecordedCoR1(sliceNo(), cor());
    });
    connect(ui->ClearRecCoR, &QPushButton::clicked, this, [this] {
        // A slice of -1 clears a pair; its read-out shows empty text.
        setRecordedCoR1(-1, 0.0);
        setRecordedCoR2(-1, 0.0);
    });
    // Binds the panel's own settings; the settings != st test keeps them from being deleted here.
    setSettings(st);
}

ProcCtrl::~ProcCtrl() = default;

void ProcCtrl::setSettings(Settings *settings)
{
    // The panel's own settings, until the session's come, are let go of; their connections go
    // with them.
    if (st && st->parent() == this && settings != st)
        delete st;
    st = settings;
    using K = Settings::Key;
    // Each bind ties a widget to a key of the current settings object, so this runs again for each
    // object handed over.
    Bind::number(st, K::SliceNo, ui->SliceNo);
    Bind::number(st, K::Cor, ui->Cor);
    Bind::toggle(st, K::RotAxisVertical, ui->RotAxV, ui->RotAxH);
    Bind::text(st, K::SliceFrom, ui->SliceFrom);
    Bind::text(st, K::SliceTo, ui->SliceTo);
    Bind::text(st, K::SliceStep, ui->SliceStep);
    Bind::spinBox(st, K::Threads, ui->Threads);
    Bind::text(st, K::AngleOrigin, ui->AngleOriginDeg);
    Bind::text(st, K::DataSetRange, ui->DataSetRangeDeg);
    Bind::text(st, K::DataSetImages, ui->DataSetImages);
    Bind::toggle(st, K::UsePartial, ui->UsePartialDataSet);
    Bind::text(st, K::UsingImages, ui->DataSetUsingImages);
    Bind::text(st, K::StartImageNo, ui->DataSetStartImageNo);
    Bind::toggle(st, K::AutoExec, ui->AutoExecCtCalc);
    Bind::toggle(st, K::FollowRecorded, followBox);
    Bind::comboData(st, K::FilterPaddingChoice, paddingBox);
    Bind::comboData(st, K::FilterWindowChoice, windowBox);
    Bind::spinBox(st, K::RingRemoval, ringBox);
    Bind::comboData(st, K::PrecisionChoice, precisionBox);
    // From here on every key change of this object passes through settingChanged.
    connect(st, &Settings::changed, this, &ProcCtrl::settingChanged);
    showRecordedCoR();
    // The partial-data-set fields are shown only while their option is on, matching the setting
    // just bound.
    ui->UsePartialDataSetParams->setVisible(usePartialDataSet());
}

void ProcCtrl::settingChanged(Settings::Key key)
{
    using K = Settings::Key;
    // Keys not listed here (slice range and step, threads, image count, filter and precision
    // choices) change the settings without a signal of their own.
    switch (key) {
    case K::SliceNo:
        emit sliceNoUpdated();
        break;
    case K::Cor:
        emit corUpdated();
        break;
    case K::RotAxisVertical:
        emit rotAxUpdated();
        break;
    case K::AngleOrigin:
        emit angleOriginUpdated();
        break;
    case K::DataSetRange:
        emit dataSetRangeUpdated();
        break;
    case K::UsingImages:
        emit dataSetUsingImagesUpdated();
        break;
    case K::StartImageNo:
        emit dataSetStartImageNoUpdated();
        break;
    case K::UsePartial:
        // The visibility is updated before the signal, so listeners see the panel already showing
        // or hiding the fields.
        ui->UsePartialDataSetParams->setVisible(usePartialDataSet());
        emit usePartialDataSetUpdated();
        break;
    case K::AutoExec:
        emit autoExecUpdated();
        break;
    case K::RingRemoval:
        emit ringRemovalUpdated();
        break;
    case K::FollowRecorded:
        emit centreRuleUpdated();
        break;
    case K::RecSlice1:
    case K::RecCor1:
    case K::RecSlice2:
    case K::RecCor2:
        // A recorded pair changes the centre of slices only while following recorded centres is
        // on; otherwise only the text is refreshed.
        showRecordedCoR();
        if (followRecorded())
            emit centreRuleUpdated();
        break;
    default:
        break;
    }
}

int ProcCtrl::sliceNo() const
{
    // The getters read the settings object, so they agree with whichever object is bound.
    return st->integer(Settings::SliceNo);
}

double ProcCtrl::cor() const
{
    return st->real(Settings::Cor);
}

bool ProcCtrl::rotAxIsV() const
{
    return st->on(Settings::RotAxisVertical);
}

double ProcCtrl::angleOriginDeg() const
{
    return st->real(Settings::AngleOrigin);
}

int ProcCtrl::dataSetImages() const
{
    return st->integer(Settings::DataSetImages);
}

double ProcCtrl::dataSetRangeDeg() const
{
    return st->real(Settings::DataSetRange);
}

bool ProcCtrl::usePartialDataSet() const
{
    return st->on(Settings::UsePartial);
}

int ProcCtrl::dataSetUsingImages() const
{
    return st->integer(Settings::UsingImages);
}

int ProcCtrl::dataSetStartImageNo() const
{
    return st->integer(Settings::StartImageNo);
}

bool ProcCtrl::autoExec() const
{
    return st->on(Settings::AutoExec);
}

int ProcCtrl::sliceFrom() const
{
    return st->integer(Settings::SliceFrom);
}

int ProcCtrl::sliceTo() const
{
    return st->integer(Settings::SliceTo);
}

int ProcCtrl::sliceStep() const
{
    return st->integer(Settings::SliceStep);
}

int ProcCtrl::threads() const
{
    return st->integer(Settings::Threads);
}

PartialDataSet ProcCtrl::partialDataSet() const
{
    return st->partialDataSet();
}

FilterOptions ProcCtrl::filterOptions() const
{
    return st->filterOptions();
}

int ProcCtrl::ringRemoval() const
{
    return st->integer(Settings::RingRemoval);
}

bool ProcCtrl::followRecorded() const
{
    return st->on(Settings::FollowRecorded);
}

double ProcCtrl::centreOf(int slice) const
{
    return st->centreOf(slice);
}

void ProcCtrl::setRotAxIsV(bool f)
{
    st->set(Settings::RotAxisVertical, f);
}

void ProcCtrl::setAutoExec(bool f)
{
    st->set(Settings::AutoExec, f);
}

void ProcCtrl::setThreads(int n)
{
    // Values outside the spin box range are clamped; for example, with a range of 1 to 8, 12
    // becomes 8.
    st->set(Settings::Threads, std::clamp(n, ui->Threads->minimum(), ui->Threads->maximum()));
}

void ProcCtrl::setMaxThreads(int n)
{
    ui->Threads->setMaximum(n);
    // The label shows the new limit after a slash, e.g. "/8".
    ui->MaxThreads->setText(QStringLiteral("/%1").arg(n));
}

void ProcCtrl::setRecordedCoR1(int slice, double cor)
{
    st->set(Settings::RecSlice1, slice);
    st->set(Settings::RecCor1, cor);
}

void ProcCtrl::setRecordedCoR2(int slice, double cor)
{
    st->set(Settings::RecSlice2, slice);
    st->set(Settings::RecCor2, cor);
}

void ProcCtrl::fillCalcParams(CalcParams &p, bool calcCt1, bool calcCt2) const
{
    // Starts from the parameters the settings hold, then overrides the two calculation flags and
    // the data-file limits.
    p = st->calcParams();
    p.calcCt1 = calcCt1;
    p.calcCt2 = calcCt2;
    // The panel's own parameters: the data file limits are the save panel's.
    p.dataUpperLimit = 10;
    p.dataLowerLimit = -10;
    p.dataOffset = 10;
    p.dataDigits = 6;
}

void ProcCtrl::setFilterPadding(FilterPadding padding)
{
    st->set(Settings::FilterPaddingChoice, int(padding));
}

void ProcCtrl::setFilterWindow(FilterWindow window)
{
    st->set(Settings::FilterWindowChoice, int(window));
}

void ProcCtrl::setRingRemoval(int size)
{
    st->set(Settings::RingRemoval, size);
}

void ProcCtrl::setFollowRecorded(bool f)
{
    st->set(Settings::FollowRecorded, f);
}

void ProcCtrl::setCor(double cor)
{
    st->set(Settings::Cor, cor);
}

void ProcCtrl::setSliceNo(int sliceNo)
{
    st->set(Settings::SliceNo, sliceNo);
}

void ProcCtrl::setSliceFrom(int from)
{
    // Slice range, angles and image counts are stored as text, the form their fields are bound
    // with.
    st->set(Settings::SliceFrom, QString::number(from));
}

void ProcCtrl::setSliceTo(int to)
{
    st->set(Settings::SliceTo, QString::number(to));
}

void ProcCtrl::setSliceStep(int step)
{
    st->set(Settings::SliceStep, QString::number(step));
}

void ProcCtrl::setAngleOriginDeg(double deg)
{
    // Six significant digits: 180.0 is stored as "180" and 0.1234567 as "0.123457".
    st->set(Settings::AngleOrigin, QString::number(deg, 'g', 6));
}

void ProcCtrl::setDataSetRangeDeg(double deg)
{
    st->set(Settings::DataSetRange, QString::number(deg, 'g', 6));
}

void ProcCtrl::setDataSetImages(int no)
{
    st->set(Settings::DataSetImages, QString::number(no));
}

void ProcCtrl::setDataSetUsingImages(int images)
{
    st->set(Settings::UsingImages, QString::number(images));
}

void ProcCtrl::setDataSetStartImageNo(int no)
{
    st->set(Settings::StartImageNo, QString::number(no));
}

void ProcCtrl::setUsePartialDataSet(bool f)
{
    st->set(Settings::UsePartial, f);
}

void ProcCtrl::showRecordedCoR()
{
    // Both pairs are shown each time, and a pair with a negative slice shows empty.
    ReadOut::show(ui->RecordedCoR1,
                  recordedText(st->integer(Settings::RecSlice1), st->real(Settings::RecCor1)));
    ReadOut::show(ui->RecordedCoR2,
                  recordedText(st->integer(Settings::RecSlice2), st->real(Settings::RecCor2)));
}
