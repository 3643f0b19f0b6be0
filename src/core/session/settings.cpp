/*
 * Keeps one QVariant per Key, each filled in the constructor from defaultOf, whose type then fixes
 * how that key is stored. set converts incoming values to that stored type and emits changed only
 * when the value really differs. integer and real parse the keys kept as text, so command text and
 * control values read alike. The grouped getters (calcParams, the save settings, xanesParams and
 * others) assemble structs from several keys. setRegion writes a region's five keys under one
 * notice.
 */
#include "session/settings.h"

#include <QSignalBlocker>
#include <QThread>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

// Two threads or fewer are kept as they are (negative counts become 0); above that 80 % is taken,
// truncated. For example 8 gives int(6.4) = 6 and 16 gives int(12.8) = 12.
int initialThreadCount(int hardwareThreads)
{
    if (hardwareThreads <= 2)
        return std::max(0, hardwareThreads);
    return int(hardwareThreads * 0.8);
}

// The default's type is the key's storage type for good, since set converts to it: SliceTo is kept
// as the text "2047", SliceNo as the int 1000 and Cor as a double. KeyCount, which is no setting,
// yields an invalid QVariant.
QVariant Settings::defaultOf(Key key)
{
    switch (key) {
    case LoadNewFiles:
    case KeepConditions:
        return true;
    case Multi:
        return false;
    case MultiTimes:
        return QStringLiteral("180");
    case RowFrom:
    case RowTo:
        return QString();
    case ImagesExpTime:
        return QStringLiteral("1.0");
    case SeekIndex:
        return 0;
    case I0ExpTime:
    case BgExpTime:
        return QStringLiteral("0.05");

    case SliceNo:
        return 1000;
    case Cor:
        return 1000.0;
    case RotAxisVertical:
        return false;
    case SliceFrom:
        return QStringLiteral("0");
    case SliceTo:
        return QStringLiteral("2047");
    case SliceStep:
        return QStringLiteral("1");
    case Threads:
        // A machine that reports 0 or fewer ideal threads still gets one.
        return std::max(1, initialThreadCount(QThread::idealThreadCount()));
    case AngleOrigin:
        return QStringLiteral("0");
    case DataSetRange:
        return QStringLiteral("180");
    case DataSetImages:
        return QStringLiteral("0");
    case UsePartial:
        return false;
    case UsingImages:
        return QStringLiteral("180");
    case StartImageNo:
        return QStringLiteral("0");
    case AutoExec:
        return false;
    case RecSlice1:
    case RecSlice2:
        return -1;
    case RecCor1:
    case RecCor2:
        return 0.0;
    case FollowRecorded:
        return false;
    case FilterPaddingChoice:
        return int(FilterPadding::None);
    case FilterWindowChoice:
        return int(FilterWindow::RamLak);
    case RingRemoval:
        return 0;
    case PrecisionChoice:
        return int(Precision::Double);

    case CalcRegionSet:
    case DispRegionSet:
        return false;
    case CalcX0:
    case CalcZ0:
    case DispX0:
    case DispZ0:
        return 0.0;
    case CalcX1:
    case CalcZ1:
    case DispX1:
    case DispZ1:
        return 2047.0;

    case EngineCt2:
        return false;
    case Ct1AtOnce:
        return true;
    case ShowCalcRes:
        return true;
    case FixColorScale:
        return false;
    case ColorMin:
        return QStringLiteral("0");
    case ColorMax:
        return QStringLiteral("1");
    case AutoSaveImage:
    case AutoSaveData:
    case AutoSaveTiff:
        return false;
    case ImagePath:
    case ImageName:
    case ImageTag:
    case DataPath:
    case DataName:
    case DataTag:
    case TiffPath:
        return QString();
    case UpperLimit:
        return QStringLiteral("10");
    case LowerLimit:
        return QStringLiteral("-10");
    case DataOffset:
        return QStringLiteral("10");
    case DataDigits:
        return 6;
    case SubFolders:
        return true;
    case SubOfEnergy:
        return false;
    case SubOfSlice:
        return true;

    case ShowAdditionalInfo:
    case ShowMoreInfo:
        return false;
    case KwzStandard:
        return true;
    case SeriesDir:
        return QString();
    case SeriesPattern:
        return QStringLiteral("*.img");
    case KeepRangeOnNewSet:
        return false;
    case SeqFrom:
    case SeqTo:
        return 1;
    case RawI0Value:
    case I0I0Value:
        return QStringLiteral("1.0");
    case RawI0FromXafs:
    case I0I0FromXafs:
        return true;
    case RawI0XafsFile:
    case I0I0XafsFile:
        return QString();
    case RawI0EnergyPattern:
    case I0I0EnergyPattern:
        return QStringLiteral("####_####");
    case SendMsg:
        return true;
    case With2DA:
        return false;

    case XanesDir:
    case XanesSavePath:
        return QString();
    case XanesPattern:
        return QStringLiteral("*");
    case XanesSlice:
        return 0;
    case XanesSliceTo:
        return -1;
    case XanesAlign3d:
        return false;
    case XanesShiftsFile:
        return QString();
    case XanesEdge:
        return 0.0;
    // These defaults are read from XanesParams' own member defaults, so the two stay alike.
    case XanesPreFrom:
        return XanesParams().preFrom;
    case XanesPreTo:
        return XanesParams().preTo;
    case XanesPostFrom:
        return XanesParams().postFrom;
    case XanesPostTo:
        return XanesParams().postTo;
    case XanesNormOrder:
        return XanesParams().normOrder;
    case XanesAlign:
    case XanesSumToOne:
        return true;
    case XanesAlignReference:
        return 0.0;
    case XanesReferences:
        return QStringList();
    case XanesMaskJump:
        return XanesParams().maskJump;

    case KeyCount:
        break;
    }
    return {};
}

Settings::Settings(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<Settings::Key>("Settings::Key");
    // Every key from 0 up to KeyCount gets its default before any set, which set needs for the
    // stored type it converts to.
    for (int k = 0; k < KeyCount; ++k)
        values[size_t(k)] = defaultOf(Key(k));
}

void Settings::set(Key key, const QVariant &v)
{
    QVariant &now = values[size_t(key)];
    // Stored in the key's own type, so that a command's text and a control's value compare.
    QVariant typed = v;
    // A value that cannot be converted to the stored type is dropped: nothing changes and nothing
    // is emitted.
    if (typed.metaType() != now.metaType() && !typed.convert(now.metaType()))
        return;
    // Doubles are compared as numbers, so setting NaN always counts as a change and emits. Other
    // types use QVariant equality.
    const bool same = now.metaType().id() == QMetaType::Double
        ? now.toDouble() == typed.toDouble() // NaN: never the same
        : now == typed;
    if (same)
        return;
    now = typed;
    emit changed(key);
}

void Settings::reset(Key key)
{
    set(key, defaultOf(key));
}

int Settings::integer(Key key) const
{
    const QVariant &v = values[size_t(key)];
    // Text is parsed with toInt, so text that is not a whole number reads as 0. For example "1"
    // gives 1, while "1.5" gives 0.
    return v.metaType().id() == QMetaType::QString ? v.toString().toInt() : v.toInt();
}

double Settings::real(Key key) const
{
    const QVariant &v = values[size_t(key)];
    return v.metaType().id() == QMetaType::QString ? v.toString().toDouble() : v.toDouble();
}

FilterOptions Settings::filterOptions() const
{
    return {FilterPadding(integer(FilterPaddingChoice)), FilterWindow(integer(FilterWindowChoice))};
}

PartialDataSet Settings::partialDataSet() const
{
    return {on(UsePartial), integer(UsingImages), integer(StartImageNo)};
}

CalcParams Settings::calcParams() const
{
    CalcParams p;
    p.calcCt2 = on(EngineCt2);
    // Exactly one engine is chosen: ct1 whenever ct2 is off.
    p.calcCt1 = !p.calcCt2;
    p.rotAxIsV = on(RotAxisVertical);
    p.sliceNo = integer(SliceNo);
    p.cor = real(Cor);
    p.recCor1 = real(RecCor1);
    p.recCor2 = real(RecCor2);
    p.recSlice1 = integer(RecSlice1);
    p.recSlice2 = integer(RecSlice2);
    p.followRecorded = on(FollowRecorded);
    p.angleOriginDeg = real(AngleOrigin);
    p.dataSetImages = integer(DataSetImages);
    p.dataSetRangeDeg = real(DataSetRange);
    p.usePartialDataSet = on(UsePartial);
    p.dataSetUsingImages = integer(UsingImages);
    p.dataSetStartImageNo = integer(StartImageNo);
    p.autoExec = on(AutoExec);
    p.sliceFrom = integer(SliceFrom);
    p.sliceTo = integer(SliceTo);
    // The step runs from `from` towards `to`; the magnitude of INT_MIN saturates.
    const int typed = integer(SliceStep);
    // std::abs(INT_MIN) does not fit in an int, hence the explicit case. The sign comes from the
    // range, not from what was typed. For example, from 100 to 10 with step 5 gives -5, and from 0
    // to 10 with step -5 gives +5.
    const int step = typed == INT_MIN ? INT_MAX : std::abs(typed);
    p.sliceStep = p.sliceFrom > p.sliceTo ? -step : step;
    p.threads = integer(Threads);
    p.dataUpperLimit = real(UpperLimit);
    p.dataLowerLimit = real(LowerLimit);
    p.dataOffset = real(DataOffset);
    p.dataDigits = integer(DataDigits);
    p.filter = filterOptions();
    p.ringRemoval = integer(RingRemoval);
    p.precision = Precision(integer(PrecisionChoice));
    return p;
}

// Fills the centre-related fields from the same keys calcParams reads, so a centre asked for here
// agrees with the one a calculation gets.
double Settings::centreOf(int slice) const
{
    CalcParams p;
    p.cor = real(Cor);
    p.recSlice1 = integer(RecSlice1);
    p.recCor1 = real(RecCor1);
    p.recSlice2 = integer(RecSlice2);
    p.recCor2 = real(RecCor2);
    p.followRecorded = on(FollowRecorded);
    return sliceCentre(p, slice);
}

std::optional<CalcRegion> Settings::calcRegion() const
{
    // The calculation region exists only once its flag is on, while the display region always
    // returns the four values held.
    if (!on(CalcRegionSet))
        return std::nullopt;
    return CalcRegion{real(CalcX0), real(CalcZ0), real(CalcX1), real(CalcZ1)};
}

CalcRegion Settings::displayRegion() const
{
    return {real(DispX0), real(DispZ0), real(DispX1), real(DispZ1)};
}

// This relies on the four coordinate keys following first in the Key order, as x0, z0, x1, z1.
// Only first's change is announced, so listeners on the other keys hear nothing. A NaN before or
// after counts as a change.
void Settings::setRegion(Key first, Key set, double x0, double z0, double x1, double z1)
{
    // The five values change together, with one notice (of the region's first key).
    bool changed = false;
    {
        const QSignalBlocker quiet(this);
        const double v[4] = {x0, z0, x1, z1};
        for (int i = 0; i < 4; ++i) {
            const QVariant before = value(Key(first + i));
            this->set(Key(first + i), v[i]);
            changed = changed || !(before.toDouble() == v[i]);
        }
        // Turning on the region's flag alone is a change too, even when the four coordinates stay
        // as they were.
        changed = changed || !on(set);
        this->set(set, true);
    }
    if (changed)
        emit this->changed(first);
}

void Settings::setCalcRegion(double x0, double z0, double x1, double z1)
{
    setRegion(CalcX0, CalcRegionSet, x0, z0, x1, z1);
}

void Settings::setDisplayRegion(double x0, double z0, double x1, double z1)
{
    setRegion(DispX0, DispRegionSet, x0, z0, x1, z1);
}

SubFolderRule Settings::subFolderRule() const
{
    return {on(SubFolders), on(SubOfEnergy), on(SubOfSlice)};
}

SaveSettings Settings::imageSaving() const
{
    return {on(AutoSaveImage), text(ImagePath), text(ImageName), text(ImageTag), subFolderRule()};
}

SaveSettings Settings::dataSaving() const
{
    return {on(AutoSaveData), text(DataPath), text(DataName), text(DataTag), subFolderRule()};
}

SaveSettings Settings::tiffSaving() const
{
    // TIFF files take their own path but share the data files' name and tag.
    return {on(AutoSaveTiff), text(TiffPath), text(DataName), text(DataTag), subFolderRule()};
}

XanesParams Settings::xanesParams() const
{
    XanesParams p;
    p.edge = real(XanesEdge);
    p.preFrom = real(XanesPreFrom);
    p.preTo = real(XanesPreTo);
    p.postFrom = real(XanesPostFrom);
    p.postTo = real(XanesPostTo);
    p.normOrder = integer(XanesNormOrder);
    p.maskJump = real(XanesMaskJump);
    p.sumToOne = on(XanesSumToOne);
    return p;
}

// Keeps the list as name, file pairs. An existing name gets its file replaced in place, and a new
// name is appended with its file. set emits only when the list actually differs.
void addXanesReference(Settings &settings, const QString &name, const QString &file)
{
    QStringList refs = settings.value(Settings::XanesReferences).toStringList();
    for (qsizetype k = 0; k + 1 < refs.size(); k += 2) {
        if (refs.at(k) == name) {
            refs[k + 1] = file;
            settings.set(Settings::XanesReferences, refs);
            return;
        }
    }
    settings.set(Settings::XanesReferences, refs << name << file);
}
