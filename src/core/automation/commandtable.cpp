// The command set in one table: each row names its word, the kind of its arguments, the
// setting or action it sets and, for the settings a setup keeps, where in the setup it is
// written and how its value is read back.
#include "automation/commandtable.h"

#include "io/imgdatas.h"
#include "io/referenceimage.h"
#include "processing/ringremoval.h"
#include "recon/workerpool.h"
#include "session/session.h"
#include "support/textutils.h"
#include "volume/volumeview.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

namespace {

// The directory of a file and a pattern of its suffix, as images_load takes them.
QString dirAndPattern(const QString &file)
{
    const QFileInfo info(file);
    return quotedCommandItem(info.absolutePath()) + QStringLiteral(" *.") + info.suffix();
}

// The detector rows of the settings' row window, when both fields hold numbers with
// to >= from >= 0.
std::optional<std::pair<int, int>> rowWindowOf(const Settings &st)
{
    bool okFrom = false, okTo = false;
    const int from = st.text(Settings::RowFrom).toInt(&okFrom);
    const int to = st.text(Settings::RowTo).toInt(&okTo);
    if (!okFrom || !okTo || from < 0 || to < from)
        return std::nullopt;
    return std::pair(from, to);
}

// One row being declared. The argument kind follows from the builder that makes it.
class Row
{
public:
    Row(const char *word, ArgKind kind, std::function<void(const CommandArgs &)> set)
    {
        c.word = QLatin1String(word);
        c.kind = kind;
        c.set = std::move(set);
    }

    // Saves the row at `place` of `section`. The value text follows the type that `get`
    // returns: bool as 1 or 0, int in decimal, double with six significant digits; a QString
    // is written so that it loads back whole (quotedCommandItem) if the row takes one text
    // (Text, File, Directory) and as it stands otherwise; a std::optional<QString> is written as it
    // stands, and nullopt leaves the line out.
    template<typename Get> Row saved(SetupSection section, int place, Get get) &&
    {
        c.section = section;
        c.place = place;
        const bool oneText =
            c.kind == ArgKind::Text || c.kind == ArgKind::File || c.kind == ArgKind::Directory;
        c.value = [get, oneText]() -> std::optional<QString> {
            using Value = std::invoke_result_t<Get>;
            if constexpr (std::is_same_v<Value, bool>) {
                return get() ? QStringLiteral("1") : QStringLiteral("0");
            } else if constexpr (std::is_same_v<Value, int>) {
                return QString::number(get());
            } else if constexpr (std::is_same_v<Value, double>) {
                return QString::number(get(), 'g', 6);
            } else if constexpr (std::is_same_v<Value, QString>) {
                return oneText ? quotedCommandItem(get()) : get();
            } else {
                static_assert(std::is_same_v<Value, std::optional<QString>>);
                return get();
            }
        };
        return std::move(*this);
    }

    // Names the arguments the row reads as numbers, by position ('i' integer, 'r' real,
    // '-' another).
    Row numbers(const char *pattern) &&
    {
        c.numbers = QLatin1String(pattern);
        return std::move(*this);
    }

    Row checked(std::function<QString(const QStringList &)> check) &&
    {
        c.check = std::move(check);
        return std::move(*this);
    }

    Row commented() &&
    {
        c.commented = true;
        return std::move(*this);
    }

    operator Command() && { return std::move(c); }

private:
    Command c;
};

Row action(const char *word, std::function<void()> act)
{
    return {word, ArgKind::None, [act](const CommandArgs &) { act(); }};
}

Row onOff(const char *word, std::function<void(bool)> set)
{
    // A switch is on for 1 and off for anything else, as batch files have always had it: its
    // argument is not checked as a number.
    return {word, ArgKind::Switch, [set](const CommandArgs &a) { set(a.on(0)); }};
}

Row integer(const char *word, std::function<void(int)> set)
{
    return Row(word, ArgKind::Integer, [set](const CommandArgs &a) { set(a.integer(0)); })
        .numbers("i");
}

Row real(const char *word, std::function<void(double)> set)
{
    return Row(word, ArgKind::Real, [set](const CommandArgs &a) { set(a.real(0)); }).numbers("r");
}

Row text(const char *word, std::function<void(const QString &)> set, ArgKind kind = ArgKind::Text)
{
    return {word, kind, [set](const CommandArgs &a) { set(a.text(0)); }};
}

Row file(const char *word, std::function<void(const QString &)> set)
{
    return text(word, std::move(set), ArgKind::File);
}

Row directory(const char *word, std::function<void(const QString &)> set)
{
    return text(word, std::move(set), ArgKind::Directory);
}

// A row taking one word of a fixed set, read by `fromWord`; any other word is refused before
// the row is carried out, as a number that is none is.
template<typename Choice>
Row choice(const char *word, std::optional<Choice> (*fromWord)(const QString &),
           const char *choices, std::function<void(Choice)> set)
{
    Row row(word, ArgKind::Text, [fromWord, set](const CommandArgs &a) {
        if (const std::optional<Choice> value = fromWord(a.text(0)))
            set(*value);
    });
    return std::move(row).checked([fromWord, choices](const QStringList &args) {
        return fromWord(args.value(0))
            ? QString()
            : QStringLiteral("\"%1\" is none of %2").arg(args.value(0), QLatin1String(choices));
    });
}

Row several(const char *word, const char *numbers, std::function<void(const CommandArgs &)> set)
{
    return Row(word, ArgKind::Several, std::move(set)).numbers(numbers);
}

} // namespace

QString Command::argumentProblem(const QStringList &args) const
{
    const QString problem = numberArgumentProblem(numbers, args);
    return problem.isEmpty() && check ? check(args) : problem;
}

CommandTable::CommandTable(QList<Command> rows) : list(std::move(rows))
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Command &c = list.at(i);
        Q_ASSERT_X(!byWord.contains(c.word.toLower()), "CommandTable", "a word named twice");
        Q_ASSERT_X(c.saved() == bool(c.value), "CommandTable", "a saved row reads its value");
        byWord.insert(c.word.toLower(), i);
    }
    [[maybe_unused]] const QList<const Command *> saved = savedRows();
    Q_ASSERT_X(std::adjacent_find(saved.cbegin(), saved.cend(),
                                  [](const Command *a, const Command *b) {
                                      return a->section == b->section && a->place == b->place;
                                  })
                   == saved.cend(),
               "CommandTable", "two saved rows at one place");
}

const Command *CommandTable::find(const QString &word) const
{
    const auto it = byWord.constFind(word.toLower());
    return it == byWord.constEnd() ? nullptr : &list.at(*it);
}

QList<const Command *> CommandTable::savedRows() const
{
    QList<const Command *> saved;
    for (const Command &c : list) {
        if (c.saved())
            saved << &c;
    }
    std::stable_sort(saved.begin(), saved.end(), [](const Command *a, const Command *b) {
        return std::pair(a->section, a->place) < std::pair(b->section, b->place);
    });
    return saved;
}

void CommandTable::writeSetup(QTextStream &out) const
{
    static const struct
    {
        SetupSection section;
        const char *title;
    } sections[] = {
        {SetupSection::OriginalImages, "Original Images"},
        {SetupSection::ReconstructionSetting, "CT Reconstruction setting"},
        {SetupSection::ReconstructionCalculation, "CT Reconstruction calculation"},
        {SetupSection::CtXafs, "Additional Settings for CT-XAFS"},
        {SetupSection::Xanes, "XANES Maps"},
    };
    const QList<const Command *> saved = savedRows();
    out << savedSetupTitle << '\n';
    for (const auto &s : sections) {
        QString lines;
        for (const Command *c : saved) {
            if (c->section != s.section)
                continue;
            const std::optional<QString> v = c->value();
            if (!v)
                continue;
            const QString word = c->commented ? u'#' + c->word : c->word;
            // The value begins in column 26, or one blank after a longer word.
            lines += (word.size() < 25 ? padRight(word, 25) : word + u' ') + *v + u'\n';
        }
        // A section of settings beyond the classic ones appears only when one is set.
        if (lines.isEmpty() && s.section == SetupSection::Xanes)
            continue;
        out << "\n## " << s.title << "\n\n" << lines;
    }
}

CommandTable CommandTable::forSession(Session *session)
{
    using K = Settings::Key;
    Settings *st = session->settings();
    // Clears the batch runner's result flag when a command could not be carried out.
    const auto result = [session](bool done) {
        if (!done)
            session->failLine();
    };
    // A number typed into a field: the text the field would show.
    const auto realText = [](double v) { return QString::number(v, 'g', 6); };
    const auto set = [st](K key) { return [st, key](const QVariant &v) { st->set(key, v); }; };
    const auto on = [st](K key) { return [st, key] { return st->on(key); }; };
    const auto whole = [st](K key) { return [st, key] { return st->integer(key); }; };
    const auto number = [st](K key) { return [st, key] { return st->real(key); }; };
    const auto textOf = [st](K key) { return [st, key] { return st->text(key); }; };
    // A save directory is made when it is set; one that cannot be made shows up when the first
    // file is saved there.
    const auto saveDir = [st](K key) {
        return [st, key](const QString &dir) {
            if (!dir.isEmpty())
                QDir().mkpath(dir);
            st->set(key, dir);
        };
    };
    // A value a setup keeps only when it differs from a new session's: a switch as 1 or 0, a text
    // as one item when `quoted`.
    const auto unlessDefault = [st](K key, bool quoted) {
        return [st, key, quoted]() -> std::optional<QString> {
            const QVariant v = st->value(key);
            const QVariant d = Settings::defaultOf(key);
            // A number typed as text ("1" for "1.0") is the default too.
            bool numbers[2] = {false, false};
            const double typed = v.toString().toDouble(&numbers[0]);
            const double fallback = d.toString().toDouble(&numbers[1]);
            if (v == d
                || (v.typeId() == QMetaType::QString && numbers[0] && numbers[1]
                    && typed == fallback))
                return std::nullopt;
            if (v.typeId() == QMetaType::Bool)
                return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
            return quoted ? quotedCommandItem(v.toString()) : v.toString();
        };
    };
    ReferenceImage *i0 = session->i0Image();
    ReferenceImage *bg = session->backgroundImage();
    VolumeView *view = session->volumeView();
    using enum SetupSection;
    return CommandTable({
        // Projection images, I0 and background. The image files are written as a note only:
        // a setup never reloads a data set.
        several("images_load", "-",
                [session](const CommandArgs &a) { session->loadDataDir(a.text(0), a.from(1)); })
            .saved(OriginalImages, 1,
                   [session]() -> std::optional<QString> {
                       const QStringList &files = session->dataFiles();
                       if (files.isEmpty())
                           return std::nullopt;
                       return dirAndPattern(files.first());
                   })
            .commented(),
        onOff("images_new_on_load", set(K::LoadNewFiles))
            .saved(OriginalImages, 2, on(K::LoadNewFiles)),
        onOff("images_add_on_load", [st](bool add) { st->set(K::LoadNewFiles, !add); }),
        action("images_clear", [session] { session->clearDataFiles(); }),
        real("images_exp_time",
             [st, realText](double t) { st->set(K::ImagesExpTime, realText(t)); }),
        onOff("images_keep_setup", set(K::KeepConditions))
            .saved(OriginalImages, 3, on(K::KeepConditions)),
        several("images_multi", "-i",
                [st](const CommandArgs &a) {
                    st->set(K::Multi, a.on(0));
                    st->set(K::MultiTimes, QString::number(a.integer(1)));
                })
            .saved(OriginalImages, 4,
                   [st] {
                       return QStringLiteral("%1 %2")
                           .arg(st->on(K::Multi) ? 1 : 0)
                           .arg(st->integer(K::MultiTimes));
                   }),
        // Detector rows a load keeps (columns with a horizontal axis); "all" or nothing keeps
        // every row. Saved only when a window is set.
        several("images_load_rows", "-",
                [st](const CommandArgs &a) {
                    const QString first = a.text(0).trimmed();
                    const int from = a.integer(0), to = a.integer(1);
                    const bool all = first.isEmpty()
                        || first.compare(u"all", Qt::CaseInsensitive) == 0 || from < 0 || to < from;
                    st->set(K::RowFrom, all ? QString() : QString::number(from));
                    st->set(K::RowTo, all ? QString() : QString::number(to));
                })
            .checked([](const QStringList &args) {
                const QString first = args.value(0).trimmed();
                if (first.isEmpty() || first.compare(u"all", Qt::CaseInsensitive) == 0)
                    return QString();
                bool okFrom = false, okTo = false;
                const int from = first.toInt(&okFrom);
                const int to = args.value(1).toInt(&okTo);
                return okFrom && okTo && from >= 0 && to >= from
                    ? QString()
                    : QStringLiteral("\"%1 %2\" is no range FROM TO with 0 <= FROM <= TO")
                          .arg(args.value(0), args.value(1));
            })
            .saved(OriginalImages, 8,
                   [st]() -> std::optional<QString> {
                       const std::optional<std::pair<int, int>> w = rowWindowOf(*st);
                       if (!w)
                           return std::nullopt;
                       return QStringLiteral("%1 %2").arg(w->first).arg(w->second);
                   }),
        integer("images_seek",
                [session, st](int i) {
                    const int last = std::max(0, session->imageSet()->count() - 1);
                    st->set(K::SeekIndex, std::clamp(i, 0, last));
                })
            .saved(OriginalImages, 5, whole(K::SeekIndex)),
        file("i0_load", [session, i0](const QString &name) { session->loadReference(i0, name); })
            .saved(OriginalImages, 6, [i0] { return i0->path(); }),
        action("i0_clear", [session, i0] { session->clearReference(i0); }),
        real("i0_exp_time", [st, realText](double t) { st->set(K::I0ExpTime, realText(t)); }),
        file("bg_load", [session, bg](const QString &name) { session->loadReference(bg, name); })
            .saved(OriginalImages, 7, [bg] { return bg->path(); }),
        action("bg_clear", [session, bg] { session->clearReference(bg); }),
        real("bg_exp_time", [st, realText](double t) { st->set(K::BgExpTime, realText(t)); }),

        // Processing parameters. A slice, slice range end or centre set by a command is kept
        // when the first data set loads.
        integer("ct_proc_slice",
                [session, st](int n) {
                    st->set(K::SliceNo, n);
                    session->initSliceNo = false;
                })
            .saved(ReconstructionSetting, 1, whole(K::SliceNo)),
        real("ct_angle_origin",
             [st, realText](double deg) { st->set(K::AngleOrigin, realText(deg)); })
            .saved(ReconstructionSetting, 2, number(K::AngleOrigin)),
        real("ct_angle_offset",
             [st, realText](double deg) { st->set(K::AngleOrigin, realText(deg)); }),
        real("ct_dataset_range",
             [st, realText](double deg) { st->set(K::DataSetRange, realText(deg)); })
            .saved(ReconstructionSetting, 3, number(K::DataSetRange)),
        // Off is written " 0", as setups have always had it.
        onOff("ct_use_partial_data_set", set(K::UsePartial))
            .saved(ReconstructionSetting, 4,
                   [st] {
                       return st->on(K::UsePartial) ? QStringLiteral("1") : QStringLiteral(" 0");
                   }),
        integer("ct_dataset_using_images",
                [st](int n) { st->set(K::UsingImages, QString::number(n)); })
            .saved(ReconstructionSetting, 5, whole(K::UsingImages)),
        integer("ct_dataset_start_image_no",
                [st](int n) { st->set(K::StartImageNo, QString::number(n)); })
            .saved(ReconstructionSetting, 6, whole(K::StartImageNo)),
        onOff("ct_auto_exec", set(K::AutoExec)).saved(ReconstructionSetting, 7, on(K::AutoExec)),
        integer("ct_slice_from", [st](int n) { st->set(K::SliceFrom, QString::number(n)); })
            .saved(ReconstructionSetting, 8, whole(K::SliceFrom)),
        integer("ct_slice_to",
                [session, st](int n) {
                    st->set(K::SliceTo, QString::number(n));
                    session->initSliceTo = false;
                })
            .saved(ReconstructionSetting, 9, whole(K::SliceTo)),
        integer("ct_slice_step", [st](int n) { st->set(K::SliceStep, QString::number(n)); })
            .saved(ReconstructionSetting, 10, whole(K::SliceStep)),
        // As the thread field takes it: 1 to the workers there are.
        integer("ct_threads",
                [session, st](int n) {
                    st->set(K::Threads,
                            std::clamp(n, 1, std::max(1, session->workerPool()->size())));
                })
            .saved(ReconstructionSetting, 11, whole(K::Threads)),
        real("ct_cor",
             [session, st](double cor) {
                 st->set(K::Cor, cor);
                 session->initCor = false;
             })
            .saved(ReconstructionSetting, 12, number(K::Cor)),
        onOff("ct_rot_ax_is_h", [st](bool h) { st->set(K::RotAxisVertical, !h); })
            .saved(ReconstructionSetting, 13, [st] { return !st->on(K::RotAxisVertical); }),
        onOff("ct_rot_ax_is_v", set(K::RotAxisVertical)),
        several("ct_recorded_cor_1", "ir",
                [st](const CommandArgs &a) {
                    st->set(K::RecSlice1, a.integer(0));
                    st->set(K::RecCor1, a.real(1));
                })
            .saved(ReconstructionSetting, 14,
                   [st, realText] {
                       return QStringLiteral("%1 %2")
                           .arg(st->integer(K::RecSlice1))
                           .arg(realText(st->real(K::RecCor1)));
                   }),
        several("ct_recorded_cor_2", "ir",
                [st](const CommandArgs &a) {
                    st->set(K::RecSlice2, a.integer(0));
                    st->set(K::RecCor2, a.real(1));
                })
            .saved(ReconstructionSetting, 15,
                   [st, realText] {
                       return QStringLiteral("%1 %2")
                           .arg(st->integer(K::RecSlice2))
                           .arg(realText(st->real(K::RecCor2)));
                   }),
        // Each slice at the centre on the line through the recorded pairs; written only when
        // on, so that setups of the classic centre stay as they were.
        onOff("ct_cor_follow_recorded", set(K::FollowRecorded))
            .saved(ReconstructionSetting, 19,
                   [st]() -> std::optional<QString> {
                       return st->on(K::FollowRecorded) ? std::optional(QStringLiteral("1"))
                                                        : std::nullopt;
                   }),
        // The quality options are written only when they differ from the classic filter, so
        // that setups of the classic settings stay as they were (a saved setup that is loaded
        // puts the classic settings back first).
        choice<FilterPadding>("ct_filter_padding", paddingFromWord, "none, zero, edge",
                              [st](FilterPadding p) { st->set(K::FilterPaddingChoice, int(p)); })
            .saved(ReconstructionSetting, 16,
                   [st]() -> std::optional<QString> {
                       const FilterPadding p = st->filterOptions().padding;
                       return p == FilterPadding::None ? std::nullopt
                                                       : std::optional(paddingWord(p));
                   }),
        choice<FilterWindow>("ct_filter_window", windowFromWord,
                             "ramlak, shepp-logan, cosine, hamming, hann",
                             [st](FilterWindow w) { st->set(K::FilterWindowChoice, int(w)); })
            .saved(ReconstructionSetting, 17,
                   [st]() -> std::optional<QString> {
                       const FilterWindow w = st->filterOptions().window;
                       return w == FilterWindow::RamLak ? std::nullopt
                                                        : std::optional(windowWord(w));
                   }),
        integer("ct_ring_removal", [st](int size) { st->set(K::RingRemoval, size); })
            .checked([](const QStringList &args) {
                const int size = args.value(0).toInt();
                return size >= 0 && size <= maxRingRemovalSize
                    ? QString()
                    : QStringLiteral("the size %1 is not within 0 (off) .. %2")
                          .arg(size)
                          .arg(maxRingRemovalSize);
            })
            .saved(ReconstructionSetting, 18,
                   [st]() -> std::optional<QString> {
                       const int size = st->integer(K::RingRemoval);
                       return size == 0 ? std::nullopt : std::optional(QString::number(size));
                   }),
        // Single precision is written only when chosen, so that classic setups stay as they were.
        choice<Precision>("ct_precision", precisionFromWord, "double, single",
                          [st](Precision p) { st->set(K::PrecisionChoice, int(p)); })
            .saved(ReconstructionSetting, 20,
                   [st]() -> std::optional<QString> {
                       const Precision p = Precision(st->integer(K::PrecisionChoice));
                       return p == Precision::Double ? std::nullopt
                                                     : std::optional(precisionWord(p));
                   }),
        // Actions: a batch line completes when the estimate is done, and a centre that is not
        // confident sets the run's flag for ":ifng".
        action("ct_cor_auto", [session, result] { result(session->autoCor()); }),
        several("ct_cor_auto_pair", "ii",
                [session, result](const CommandArgs &a) {
                    result(session->autoCorPair(a.integer(0), a.integer(1)));
                }),
        // Carried out by execLine itself: the line completes when the scan has ended.
        several("ct_cor_scan", "rrr", [](const CommandArgs &) {}),
        several("ct_set_disp_region", "rrrr",
                [st](const CommandArgs &a) {
                    st->setDisplayRegion(a.real(0), a.real(1), a.real(2), a.real(3));
                }),
        several("ct_set_calc_region", "rrrr",
                [st](const CommandArgs &a) {
                    st->setCalcRegion(a.real(0), a.real(1), a.real(2), a.real(3));
                }),

        // Reconstruction and saving. The two engines are one exclusive pair: switching one off
        // selects the other.
        onOff("calc_ct1", [st](bool ct1) { st->set(K::EngineCt2, !ct1); })
            .saved(ReconstructionCalculation, 1, [st] { return !st->on(K::EngineCt2); }),
        onOff("calc_ct2", set(K::EngineCt2)),
        onOff("calc_show_res", set(K::ShowCalcRes))
            .saved(ReconstructionCalculation, 2, on(K::ShowCalcRes)),
        // Carried out by execLine itself: the line completes when the reconstruction ends.
        action("calc_exec", [] {}),
        onOff("fix_color_scale", set(K::FixColorScale))
            .saved(ReconstructionCalculation, 3, on(K::FixColorScale)),
        real("fix_color_min", [st, realText](double v) { st->set(K::ColorMin, realText(v)); })
            .saved(ReconstructionCalculation, 4, number(K::ColorMin)),
        real("fix_color_max", [st, realText](double v) { st->set(K::ColorMax, realText(v)); })
            .saved(ReconstructionCalculation, 5, number(K::ColorMax)),
        onOff("auto_save_image", set(K::AutoSaveImage))
            .saved(ReconstructionCalculation, 6, on(K::AutoSaveImage)),
        directory("auto_save_image_path", saveDir(K::ImagePath))
            .saved(ReconstructionCalculation, 7, textOf(K::ImagePath)),
        text("auto_save_image_name", set(K::ImageName))
            .saved(ReconstructionCalculation, 8, textOf(K::ImageName)),
        text("auto_save_image_tag", set(K::ImageTag))
            .saved(ReconstructionCalculation, 9, textOf(K::ImageTag)),
        action("auto_save_image_clear",
               [st] {
                   st->set(K::ImagePath, QString());
                   st->set(K::ImageName, QString());
               }),
        onOff("auto_save_data", set(K::AutoSaveData))
            .saved(ReconstructionCalculation, 10, on(K::AutoSaveData)),
        directory("auto_save_data_path", saveDir(K::DataPath))
            .saved(ReconstructionCalculation, 11, textOf(K::DataPath)),
        text("auto_save_data_name", set(K::DataName))
            .saved(ReconstructionCalculation, 12, textOf(K::DataName)),
        text("auto_save_data_tag", set(K::DataTag))
            .saved(ReconstructionCalculation, 13, textOf(K::DataTag)),
        action("auto_save_data_clear",
               [st] {
                   st->set(K::DataPath, QString());
                   st->set(K::DataName, QString());
               }),
        // The limits and the offset are texts of their fields, saved as the numbers they read
        // as; a line must give finite numbers.
        text("auto_save_data_upper_limit", set(K::UpperLimit))
            .numbers("r")
            .saved(ReconstructionCalculation, 14, number(K::UpperLimit)),
        text("auto_save_data_lower_limit", set(K::LowerLimit))
            .numbers("r")
            .saved(ReconstructionCalculation, 15, number(K::LowerLimit)),
        text("auto_save_data_offset", set(K::DataOffset))
            .numbers("r")
            .saved(ReconstructionCalculation, 16, number(K::DataOffset)),
        // Settings beyond the classic set are written only when they differ from the classic
        // behaviour, so that a setup of classic settings stays as it always was.
        // What is no number is refused as for every integer; beyond 1 to 17 the nearest is
        // taken.
        integer("auto_save_data_digits",
                [st](int digits) {
                    const int kept = std::clamp(digits, 1, 17);
                    if (kept != digits)
                        qWarning().noquote()
                            << QStringLiteral("auto_save_data_digits %1 is outside 1 to 17; %2 is "
                                              "taken")
                                   .arg(digits)
                                   .arg(kept);
                    st->set(K::DataDigits, kept);
                })
            .saved(ReconstructionCalculation, 17,
                   [st]() -> std::optional<QString> {
                       const int digits = st->integer(K::DataDigits);
                       return digits == 6 ? std::nullopt
                                          : std::optional<QString>(QString::number(digits));
                   }),
        onOff("auto_save_tiff", set(K::AutoSaveTiff))
            .saved(ReconstructionCalculation, 18,
                   [st]() -> std::optional<QString> {
                       if (!st->on(K::AutoSaveTiff))
                           return std::nullopt;
                       return QStringLiteral("1");
                   }),
        directory("auto_save_tiff_path", saveDir(K::TiffPath))
            .saved(ReconstructionCalculation, 19,
                   [st]() -> std::optional<QString> {
                       const QString dir = st->text(K::TiffPath);
                       if (dir.isEmpty())
                           return std::nullopt;
                       return quotedCommandItem(dir);
                   }),
        onOff("auto_save_in_sub_folders", set(K::SubFolders))
            .saved(ReconstructionCalculation, 20, on(K::SubFolders)),
        onOff("auto_save_in_sub_folders_of_energy", set(K::SubOfEnergy))
            .saved(ReconstructionCalculation, 21, on(K::SubOfEnergy)),
        onOff("auto_save_in_sub_folders_of_slice", set(K::SubOfSlice))
            .saved(ReconstructionCalculation, 22, on(K::SubOfSlice)),

        // CT-XAFS settings.
        onOff("add_inf_show", set(K::ShowAdditionalInfo))
            .saved(CtXafs, 1, on(K::ShowAdditionalInfo)),
        onOff("add_inf_KWZ_standard", set(K::KwzStandard)).saved(CtXafs, 2, on(K::KwzStandard)),
        directory("seq_exec_dir", [session](const QString &dir) { session->scanSeriesDir(dir); })
            .saved(CtXafs, 3, textOf(K::SeriesDir)),
        text("seq_exec_file_pattern", set(K::SeriesPattern))
            .saved(CtXafs, 4, textOf(K::SeriesPattern)),
        several("seq_exec_select_i0", "-",
                [session](const CommandArgs &a) { session->loadI0Dir(a.text(0), a.from(1)); })
            .saved(CtXafs, 5,
                   [session]() -> std::optional<QString> {
                       const QStringList &files = session->i0Files();
                       if (files.isEmpty())
                           return std::nullopt;
                       return dirAndPattern(files.first());
                   }),
        onOff("seq_exec_keep_range_on_new_set", set(K::KeepRangeOnNewSet))
            .saved(CtXafs, 6, on(K::KeepRangeOnNewSet)),
        onOff("seq_exec_show", set(K::ShowAdditionalInfo)),
        action("seq_exec_next", [session, result] { result(session->nextSeriesSet()); }),
        action("seq_exec_set", [session] { session->setSeriesSet(); }),
        // The incident intensities correct the absorbances, so a setup keeps them when set.
        real("add_inf_raw_i0_val",
             [st, realText](double v) { st->set(K::RawI0Value, realText(v)); })
            .saved(CtXafs, 7, unlessDefault(K::RawI0Value, false)),
        onOff("add_inf_raw_i0_from_xafs", set(K::RawI0FromXafs))
            .saved(CtXafs, 8, unlessDefault(K::RawI0FromXafs, false)),
        file("add_inf_raw_i0_xafs", set(K::RawI0XafsFile))
            .saved(CtXafs, 9, unlessDefault(K::RawI0XafsFile, true)),
        action("add_inf_raw_i0_xafs_clear", [st] { st->set(K::RawI0XafsFile, QString()); }),
        text("add_inf_raw_i0_eng_ptn", set(K::RawI0EnergyPattern))
            .saved(CtXafs, 10, unlessDefault(K::RawI0EnergyPattern, true)),
        real("add_inf_i0_i0_val", [st, realText](double v) { st->set(K::I0I0Value, realText(v)); })
            .saved(CtXafs, 11, unlessDefault(K::I0I0Value, false)),
        onOff("add_inf_i0_i0_from_xafs", set(K::I0I0FromXafs))
            .saved(CtXafs, 12, unlessDefault(K::I0I0FromXafs, false)),
        file("add_inf_i0_i0_xafs", set(K::I0I0XafsFile))
            .saved(CtXafs, 13, unlessDefault(K::I0I0XafsFile, true)),
        action("add_inf_i0_i0_xafs_clear", [st] { st->set(K::I0I0XafsFile, QString()); }),
        text("add_inf_i0_i0_eng_ptn", set(K::I0I0EnergyPattern))
            .saved(CtXafs, 14, unlessDefault(K::I0I0EnergyPattern, true)),
        onOff("orbisaLink_set_send_msg", set(K::SendMsg)),

        // XANES maps of a reconstructed series. A setup keeps what differs from a new
        // session; the reference spectra are chosen again.
        several("xanes_files", "--",
                [st](const CommandArgs &a) {
                    st->set(K::XanesDir, a.text(0));
                    st->set(K::XanesPattern, a.text(1).isEmpty() ? QStringLiteral("*") : a.text(1));
                })
            .saved(Xanes, 1,
                   [st]() -> std::optional<QString> {
                       if (st->text(K::XanesDir).isEmpty())
                           return std::nullopt;
                       return quotedCommandItem(st->text(K::XanesDir)) + u' '
                           + quotedCommandItem(st->text(K::XanesPattern));
                   }),
        several("xanes_slice", "ii",
                [st](const CommandArgs &a) {
                    st->set(K::XanesSlice, a.integer(0));
                    st->set(K::XanesSliceTo, a.text(1).isEmpty() ? -1 : a.integer(1));
                })
            .saved(Xanes, 2,
                   [st]() -> std::optional<QString> {
                       const int from = st->integer(K::XanesSlice);
                       const int to = st->integer(K::XanesSliceTo);
                       if (from == 0 && to < 0)
                           return std::nullopt;
                       return to < from ? QString::number(from)
                                        : QStringLiteral("%1 %2").arg(from).arg(to);
                   }),
        real("xanes_edge", set(K::XanesEdge)).saved(Xanes, 3, unlessDefault(K::XanesEdge, false)),
        several("xanes_pre_edge", "rr",
                [st](const CommandArgs &a) {
                    st->set(K::XanesPreFrom, a.real(0));
                    st->set(K::XanesPreTo, a.real(1));
                })
            .checked([](const QStringList &args) {
                return args.size() == 2 ? QString()
                                        : QStringLiteral("the window takes FROM and TO");
            })
            .saved(Xanes, 4,
                   [st]() -> std::optional<QString> {
                       const XanesParams p = st->xanesParams();
                       if (p.preFrom == XanesParams().preFrom && p.preTo == XanesParams().preTo)
                           return std::nullopt;
                       return QStringLiteral("%1 %2").arg(p.preFrom).arg(p.preTo);
                   }),
        // Without TO the window reaches the last energy.
        several("xanes_post_edge", "rr",
                [st](const CommandArgs &a) {
                    st->set(K::XanesPostFrom, a.real(0));
                    st->set(K::XanesPostTo,
                            a.text(1).isEmpty() ? std::numeric_limits<double>::infinity()
                                                : a.real(1));
                })
            .saved(Xanes, 5,
                   [st]() -> std::optional<QString> {
                       const XanesParams p = st->xanesParams();
                       if (p.postFrom == XanesParams().postFrom && p.postTo == XanesParams().postTo)
                           return std::nullopt;
                       return std::isfinite(p.postTo)
                           ? QStringLiteral("%1 %2").arg(p.postFrom).arg(p.postTo)
                           : QString::number(p.postFrom);
                   }),
        integer("xanes_norm_order", set(K::XanesNormOrder))
            .checked([](const QStringList &args) {
                const int order = args.value(0).toInt();
                return order >= 0 && order <= 2
                    ? QString()
                    : QStringLiteral("the order %1 is none of 0, 1, 2").arg(args.value(0));
            })
            .saved(Xanes, 6, unlessDefault(K::XanesNormOrder, false)),
        onOff("xanes_align", set(K::XanesAlign))
            .saved(Xanes, 7, unlessDefault(K::XanesAlign, false)),
        onOff("xanes_align_3d", set(K::XanesAlign3d))
            .saved(Xanes, 8, unlessDefault(K::XanesAlign3d, false)),
        real("xanes_align_reference", set(K::XanesAlignReference))
            .saved(Xanes, 9, unlessDefault(K::XanesAlignReference, false)),
        file("xanes_shifts", set(K::XanesShiftsFile))
            .saved(Xanes, 10, unlessDefault(K::XanesShiftsFile, true)),
        action("xanes_shifts_clear", [st] { st->reset(K::XanesShiftsFile); }),
        several("xanes_reference", "--",
                [st](const CommandArgs &a) {
                    st->set(K::XanesReferences,
                            st->value(K::XanesReferences).toStringList() << a.text(0) << a.text(1));
                })
            .checked([](const QStringList &args) {
                if (args.size() < 2 || args.at(0).isEmpty() || args.at(1).isEmpty())
                    return QStringLiteral("a reference takes a name and a file");
                // The name goes into a file name.
                static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_.+]+$"));
                return plain.match(args.at(0)).hasMatch()
                    ? QString()
                    : QStringLiteral("the name \"%1\" holds other characters than letters, "
                                     "digits and _ . +")
                          .arg(args.at(0));
            }),
        action("xanes_reference_clear", [st] { st->reset(K::XanesReferences); }),
        onOff("xanes_lcf_sum_to_one", set(K::XanesSumToOne))
            .saved(Xanes, 11, unlessDefault(K::XanesSumToOne, false)),
        real("xanes_mask_jump", set(K::XanesMaskJump))
            .saved(Xanes, 12, unlessDefault(K::XanesMaskJump, false)),
        directory("xanes_save_path", set(K::XanesSavePath))
            .saved(Xanes, 13, unlessDefault(K::XanesSavePath, true)),
        // Carried out by the session, which completes the line when every file is written.
        action("xanes_exec", [session] { session->startXanes(); }),

        // Setups, for unattended runs; a setup does not save these.
        file("setup_save", [session](const QString &name) { session->saveSetup(name); }),
        file("setup_load", [session](const QString &name) { session->loadSetup(name); }),

        // Picture tabs: each command reaches the picture its name says.
        integer("show_tab", [session](int i) { session->showPicture(Session::Picture::Tab, i); }),
        action("show_orig", [session] { session->showPicture(Session::Picture::Raw); }),
        action("show_sinogram", [session] { session->showPicture(Session::Picture::Sinogram); }),
        action("show_ct1", [session] { session->showPicture(Session::Picture::Ct1); }),
        action("show_i0", [session] { session->showPicture(Session::Picture::I0); }),
        action("show_bg", [session] { session->showPicture(Session::Picture::Background); }),
        action("show_xanes", [session] { session->showPicture(Session::Picture::Xanes); }),
        integer("show_ct2", [session](int k) { session->showPicture(Session::Picture::Ct2, k); }),

        // The 3D view, so that a series can leave a picture of each energy; sets are numbered
        // from 1. A line the view refuses (it logs why) clears the result flag. view3d_load
        // completes when its slices are in (see execLine).
        several("view3d_load", "i",
                [view, result](const CommandArgs &a) {
                    result(view->loadSet(a.integer(0), a.text(1), a.text(2)));
                }),
        several("view3d_size", "ii",
                [view, result](const CommandArgs &a) {
                    result(view->setPictureSize(a.integer(0), a.integer(1)));
                }),
        several("view3d_rotate", "rrrr",
                [view, result](const CommandArgs &a) {
                    result(view->rotate({a.real(0), a.real(1), a.real(2)}, a.real(3)));
                }),
        several("view3d_window", "irr",
                [view, result](const CommandArgs &a) {
                    result(view->setWindowPC(a.integer(0), a.real(1), a.real(2)));
                }),
        several("view3d_section", "i-i",
                [view, result](const CommandArgs &a) {
                    result(view->setSection(a.integer(0), a.on(1), a.integer(2)));
                }),
        file("view3d_save", [view, result](const QString &name) { result(view->saveTo(name)); }),
    });
}
