/*
 * Splits the names of a CT-XAFS series into base name, energy tag, number and unit by the
 * positions of the last two '-' and of the last digit alone; only isEnergyTag checks that a tag
 * really is an energy.
 */
#include "io/engtag.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// `text` cut before its last '-', or whole without one.
QString cutLastDash(const QString &text)
{
    const qsizetype dash = text.lastIndexOf(u'-');
    return dash < 0 ? text : text.left(dash);
}

// The index of the last ASCII digit in text, or -1 when it has none.
qsizetype lastDigit(const QString &text)
{
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (text.at(i) >= u'0' && text.at(i) <= u'9')
            return i;
    }
    return -1;
}

} // namespace

QString engTagOf(const QString &name)
{
    // sample-7112eV-0001.img leaves sample-7112eV and gives 7112eV; with a single '-' everything
    // before it is the tag, with none the whole name.
    const QString rest = cutLastDash(name);
    const qsizetype dash = rest.lastIndexOf(u'-');
    return dash < 0 ? rest : rest.mid(dash + 1);
}

QString baseNameOf(const QString &name)
{
    // sample-7112eV-0001.img loses -0001.img, then -7112eV, and gives sample.
    return cutLastDash(cutLastDash(name));
}

QString engUnitOf(const QString &tag)
{
    const qsizetype d = lastDigit(tag);
    // A tag with no digit is its own unit.
    return d < 0 ? tag : tag.mid(d + 1);
}

double engFactorOf(const QString &tag)
{
    // Compared upper-cased, so keV, KeV and kev all give 1000; eV, an empty unit or any other
    // gives 1.
    return engUnitOf(tag).toUpper() == QLatin1String("KEV") ? 1000.0 : 1.0;
}

double engValueOf(const QString &tag)
{
    // Without a digit lastDigit is -1, left(0) is empty and the value is 0; 7112_5eV keeps 7112_5
    // and reads as 7112.5.
    QString value = tag.left(lastDigit(tag) + 1);
    value.replace(u'_', u'.');
    return value.toDouble();
}

bool isEnergyTag(const QString &tag)
{
    const QString unit = engUnitOf(tag);
    const bool energyUnit = unit.compare(QLatin1String("eV"), Qt::CaseInsensitive) == 0
        || unit.compare(QLatin1String("keV"), Qt::CaseInsensitive) == 0;
    // A zero or unreadable number fails even with an energy unit.
    return energyUnit && engValueOf(tag) > 0;
}

QString energyTagOfFile(const QString &fileName)
{
    const QString numbered = engTagOf(fileName);
    if (isEnergyTag(numbered))
        return numbered;
    // A whole scan in one file: the energy is the last item of the name without its suffix.
    const QString stem = QFileInfo(fileName).completeBaseName();
    // Without a '-' lastIndexOf gives -1 and mid(0) keeps the whole stem; sample-7112eV.nxs first
    // gives sample from engTagOf, which fails, then 7112eV here.
    const QString last = stem.mid(stem.lastIndexOf(u'-') + 1);
    return isEnergyTag(last) ? last : QString();
}

QStringList energyTagsOf(const QStringList &paths)
{
    QStringList tags;
    for (const QString &path : paths) {
        const QString tag = energyTagOfFile(QFileInfo(path).fileName());
        if (tag.isEmpty())
            continue;
        // 7112eV and 7.112keV are one energy.
        const double energy = engOf(tag);
        // Energies are compared with == after conversion to eV, and the first spelling seen is the
        // one kept.
        if (std::none_of(tags.cbegin(), tags.cend(),
                         [energy](const QString &t) { return engOf(t) == energy; }))
            tags << tag;
    }
    return tags;
}
