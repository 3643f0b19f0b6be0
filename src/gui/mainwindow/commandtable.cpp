// The command set of the main window in one table: each row names its word, the kind of its
// arguments, the control it sets and, for the settings a setup keeps, where in the setup it is
// written and how its value is read back.
#include "mainwindow/commandtable.h"

#include "support/textutils.h"
#include "automation/batch.h"
#include "mainwindow/body.h"
#include "widgets/seekctrl.h"
#include "panels/i0ofimage.h"
#include "panels/selectdir.h"
#include "ui_body.h"
#include "panels/ctview.h"

#include <QDebug>
#include <QFileInfo>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextStream>

#include <algorithm>
#include <type_traits>

namespace {

// The directory of a file and a pattern of its suffix, as images_load takes them.
QString dirAndPattern(const QString &file)
{
    const QFileInfo info(file);
    return quotedCommandItem(info.absolutePath()) + QStringLiteral(" *.") + info.suffix();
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
    };
    const QList<const Command *> saved = savedRows();
    out << savedSetupTitle << '\n';
    for (const auto &s : sections) {
        out << "\n## " << s.title << "\n\n";
        for (const Command *c : saved) {
            if (c->section != s.section)
                continue;
            const std::optional<QString> v = c->value();
            if (!v)
                continue;
            const QString word = c->commented ? u'#' + c->word : c->word;
            // The value begins in column 26, or one blank after a longer word.
            out << (word.size() < 25 ? padRight(word, 25) : word + u' ') << *v << '\n';
        }
    }
}

CommandTable CommandTable::forBody(Body *body)
{
    Ui::Body *f = body->ui.get();
    ProcCtrl *proc = f->procCtrl;
    // Clears the batch runner's result flag when a command could not be carried out.
    const auto result = [body](bool done) {
        if (!done)
            body->batch->ok = false;
    };
    using enum SetupSection;
    return CommandTable({
        // Projection images, I0 and background. The image files are written as a note only:
        // a setup never reloads a data set.
        several("images_load", "-",
                [f](const CommandArgs &a) { f->CTFiles->loadDir(a.text(0), a.from(1)); })
            .saved(OriginalImages, 1,
                   [f]() -> std::optional<QString> {
                       const QStringList files = f->CTFiles->files();
                       if (files.isEmpty())
                           return std::nullopt;
                       return dirAndPattern(files.first());
                   })
            .commented(),
        onOff("images_new_on_load", [f](bool on) { f->CTFiles->setLoadNewFiles(on); })
            .saved(OriginalImages, 2, [f] { return f->CTFiles->loadNewFiles(); }),
        onOff("images_add_on_load", [f](bool on) { f->CTFiles->setLoadNewFiles(!on); }),
        action("images_clear", [f] { f->CTFiles->clearFiles(); }),
        real("images_exp_time", [f](double t) { f->CTFiles->setExpTime(t); }),
        onOff("images_keep_setup", [f](bool on) { f->CTFiles->setKeepConditions(on); })
            .saved(OriginalImages, 3, [f] { return f->CTFiles->keepConditions(); }),
        several("images_multi", "-i",
                [f](const CommandArgs &a) { f->CTFiles->setMulti(a.on(0), a.integer(1)); })
            .saved(OriginalImages, 4,
                   [f] {
                       return QStringLiteral("%1 %2")
                           .arg(f->CTFiles->multi() ? 1 : 0)
                           .arg(f->CTFiles->multiTimes());
                   }),
        // Detector rows a load keeps (columns with a horizontal axis); "all" or nothing keeps
        // every row. Saved only when a window is set.
        several("images_load_rows", "-",
                [f](const CommandArgs &a) {
                    if (a.text(0).trimmed().isEmpty()
                        || a.text(0).trimmed().compare(u"all", Qt::CaseInsensitive) == 0)
                        f->CTFiles->setRowWindow(0, -1);
                    else
                        f->CTFiles->setRowWindow(a.integer(0), a.integer(1));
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
                   [f]() -> std::optional<QString> {
                       int from = 0, to = -1;
                       f->CTFiles->rowWindow(from, to);
                       if (to < from)
                           return std::nullopt;
                       return QStringLiteral("%1 %2").arg(from).arg(to);
                   }),
        integer("images_seek",
                [f](int i) { f->seekCtrl->setValue(std::clamp(i, 0, f->seekCtrl->maximum())); })
            .saved(OriginalImages, 5, [f] { return f->seekCtrl->value(); }),
        file("i0_load", [f](const QString &name) { f->I0ImgSel->fileSelected0(name); })
            .saved(OriginalImages, 6, [f] { return f->I0ImgSel->path(); }),
        action("i0_clear", [f] { f->I0ImgSel->clear0(); }),
        real("i0_exp_time", [f](double t) { f->I0ImgSel->setExpTime(t); }),
        file("bg_load", [f](const QString &name) { f->BGImgSel->fileSelected0(name); })
            .saved(OriginalImages, 7, [f] { return f->BGImgSel->path(); }),
        action("bg_clear", [f] { f->BGImgSel->clear0(); }),
        real("bg_exp_time", [f](double t) { f->BGImgSel->setExpTime(t); }),

        // Processing parameters. A slice, slice range end or centre set by a command is kept
        // when the first data set loads.
        integer("ct_proc_slice",
                [body, proc](int n) {
                    proc->setSliceNo(n);
                    body->session->initSliceNo = false;
                })
            .saved(ReconstructionSetting, 1, [proc] { return proc->sliceNo(); }),
        real("ct_angle_origin", [proc](double deg) { proc->setAngleOriginDeg(deg); })
            .saved(ReconstructionSetting, 2, [proc] { return proc->angleOriginDeg(); }),
        real("ct_angle_offset", [proc](double deg) { proc->setAngleOriginDeg(deg); }),
        real("ct_dataset_range", [proc](double deg) { proc->setDataSetRangeDeg(deg); })
            .saved(ReconstructionSetting, 3, [proc] { return proc->dataSetRangeDeg(); }),
        // Off is written " 0", as setups have always had it.
        onOff("ct_use_partial_data_set", [proc](bool on) { proc->setUsePartialDataSet(on); })
            .saved(ReconstructionSetting, 4,
                   [proc] {
                       return proc->usePartialDataSet() ? QStringLiteral("1")
                                                        : QStringLiteral(" 0");
                   }),
        integer("ct_dataset_using_images", [proc](int n) { proc->setDataSetUsingImages(n); })
            .saved(ReconstructionSetting, 5, [proc] { return proc->dataSetUsingImages(); }),
        integer("ct_dataset_start_image_no", [proc](int n) { proc->setDataSetStartImageNo(n); })
            .saved(ReconstructionSetting, 6, [proc] { return proc->dataSetStartImageNo(); }),
        onOff("ct_auto_exec", [proc](bool on) { proc->setAutoExec(on); })
            .saved(ReconstructionSetting, 7, [proc] { return proc->autoExec(); }),
        integer("ct_slice_from", [proc](int n) { proc->setSliceFrom(n); })
            .saved(ReconstructionSetting, 8, [proc] { return proc->sliceFrom(); }),
        integer("ct_slice_to",
                [body, proc](int n) {
                    proc->setSliceTo(n);
                    body->session->initSliceTo = false;
                })
            .saved(ReconstructionSetting, 9, [proc] { return proc->sliceTo(); }),
        integer("ct_slice_step", [proc](int n) { proc->setSliceStep(n); })
            .saved(ReconstructionSetting, 10, [proc] { return proc->sliceStep(); }),
        integer("ct_threads", [proc](int n) { proc->setThreads(n); })
            .saved(ReconstructionSetting, 11, [proc] { return proc->threads(); }),
        real("ct_cor",
             [body, proc](double cor) {
                 proc->setCor(cor);
                 body->session->initCor = false;
             })
            .saved(ReconstructionSetting, 12, [proc] { return proc->cor(); }),
        onOff("ct_rot_ax_is_h", [proc](bool on) { proc->setRotAxIsV(!on); })
            .saved(ReconstructionSetting, 13, [proc] { return !proc->rotAxIsV(); }),
        onOff("ct_rot_ax_is_v", [proc](bool on) { proc->setRotAxIsV(on); }),
        several("ct_recorded_cor_1", "ir",
                [proc](const CommandArgs &a) { proc->setRecordedCoR1(a.integer(0), a.real(1)); })
            .saved(ReconstructionSetting, 14,
                   [proc] {
                       CalcParams c;
                       proc->fillCalcParams(c, false, false);
                       return QStringLiteral("%1 %2")
                           .arg(c.recSlice1)
                           .arg(QString::number(c.recCor1, 'g', 6));
                   }),
        several("ct_recorded_cor_2", "ir",
                [proc](const CommandArgs &a) { proc->setRecordedCoR2(a.integer(0), a.real(1)); })
            .saved(ReconstructionSetting, 15,
                   [proc] {
                       CalcParams c;
                       proc->fillCalcParams(c, false, false);
                       return QStringLiteral("%1 %2")
                           .arg(c.recSlice2)
                           .arg(QString::number(c.recCor2, 'g', 6));
                   }),
        // Each slice at the centre on the line through the recorded pairs; written only when
        // on, so that setups of the classic centre stay as they were.
        onOff("ct_cor_follow_recorded", [proc](bool on) { proc->setFollowRecorded(on); })
            .saved(ReconstructionSetting, 19,
                   [proc]() -> std::optional<QString> {
                       return proc->followRecorded() ? std::optional(QStringLiteral("1"))
                                                     : std::nullopt;
                   }),
        // The quality options are written only when they differ from the classic filter, so
        // that setups of the classic settings stay as they were (a saved setup that is loaded
        // puts the classic settings back first).
        choice<FilterPadding>("ct_filter_padding", paddingFromWord, "none, zero, edge",
                              [proc](FilterPadding p) { proc->setFilterPadding(p); })
            .saved(ReconstructionSetting, 16,
                   [proc]() -> std::optional<QString> {
                       const FilterPadding p = proc->filterOptions().padding;
                       return p == FilterPadding::None ? std::nullopt
                                                       : std::optional(paddingWord(p));
                   }),
        choice<FilterWindow>("ct_filter_window", windowFromWord,
                             "ramlak, shepp-logan, cosine, hamming, hann",
                             [proc](FilterWindow w) { proc->setFilterWindow(w); })
            .saved(ReconstructionSetting, 17,
                   [proc]() -> std::optional<QString> {
                       const FilterWindow w = proc->filterOptions().window;
                       return w == FilterWindow::RamLak ? std::nullopt
                                                        : std::optional(windowWord(w));
                   }),
        integer("ct_ring_removal", [proc](int size) { proc->setRingRemoval(size); })
            .checked([](const QStringList &args) {
                const int size = args.value(0).toInt();
                return size >= 0 && size <= maxRingRemovalSize
                    ? QString()
                    : QStringLiteral("the size %1 is not within 0 (off) .. %2")
                          .arg(size)
                          .arg(maxRingRemovalSize);
            })
            .saved(ReconstructionSetting, 18,
                   [proc]() -> std::optional<QString> {
                       const int size = proc->ringRemoval();
                       return size == 0 ? std::nullopt : std::optional(QString::number(size));
                   }),
        // Actions: a batch line completes when the estimate is done, and a centre that is not
        // confident sets the run's flag for ":ifng".
        action("ct_cor_auto",
               [body] {
                   if (!body->autoCor())
                       body->batch->ok = false;
               }),
        several("ct_cor_auto_pair", "ii",
                [body](const CommandArgs &a) {
                    if (!body->autoCorPair(a.integer(0), a.integer(1)))
                        body->batch->ok = false;
                }),
        // Carried out by execLine itself: the line completes when the scan has ended.
        several("ct_cor_scan", "rrr", [](const CommandArgs &) {}),
        several("ct_set_disp_region", "rrrr",
                [body](const CommandArgs &a) {
                    body->dRUpdated(a.real(0), a.real(1), a.real(2), a.real(3));
                }),
        several("ct_set_calc_region", "rrrr",
                [body](const CommandArgs &a) {
                    body->cRUpdated(a.real(0), a.real(1), a.real(2), a.real(3));
                }),

        // Reconstruction and saving. The two engines are one exclusive pair: switching one off
        // selects the other.
        onOff("calc_ct1", [f](bool on) { (on ? f->SelectCt1 : f->SelectCt2)->setChecked(true); })
            .saved(ReconstructionCalculation, 1, [f] { return f->SelectCt1->isChecked(); }),
        onOff("calc_ct2", [f](bool on) { (on ? f->SelectCt2 : f->SelectCt1)->setChecked(true); }),
        onOff("calc_show_res", [f](bool on) { f->ShowCalcRes->setChecked(on); })
            .saved(ReconstructionCalculation, 2, [f] { return f->ShowCalcRes->isChecked(); }),
        // Carried out by batchExCmd itself: the line completes when the reconstruction ends.
        action("calc_exec", [] {}),
        onOff("fix_color_scale", [f](bool on) { f->FixColorScale->setChecked(on); })
            .saved(ReconstructionCalculation, 3, [f] { return f->FixColorScale->isChecked(); }),
        real("fix_color_min", [body](double v) { body->setColorMin(v); })
            .saved(ReconstructionCalculation, 4, [body] { return body->colorMin(); }),
        real("fix_color_max", [body](double v) { body->setColorMax(v); })
            .saved(ReconstructionCalculation, 5, [body] { return body->colorMax(); }),
        onOff("auto_save_image", [f](bool on) { f->AutoSaveImage->setChecked(on); })
            .saved(ReconstructionCalculation, 6, [f] { return f->AutoSaveImage->isChecked(); }),
        directory("auto_save_image_path",
                  [f](const QString &dir) { f->SelectImageSaveDir->setPath(dir); })
            .saved(ReconstructionCalculation, 7, [f] { return f->SelectImageSaveDir->path(); }),
        text("auto_save_image_name", [f](const QString &t) { f->SelectImageSaveDir->setName(t); })
            .saved(ReconstructionCalculation, 8, [f] { return f->SelectImageSaveDir->name(); }),
        text("auto_save_image_tag", [f](const QString &t) { f->SelectImageSaveDir->setAddTag(t); })
            .saved(ReconstructionCalculation, 9, [f] { return f->SelectImageSaveDir->addTag(); }),
        action("auto_save_image_clear", [f] { f->SelectImageSaveDir->clear0(); }),
        onOff("auto_save_data", [f](bool on) { f->AutoSaveData->setChecked(on); })
            .saved(ReconstructionCalculation, 10, [f] { return f->AutoSaveData->isChecked(); }),
        directory("auto_save_data_path",
                  [f](const QString &dir) { f->SelectDataSaveDir->setPath(dir); })
            .saved(ReconstructionCalculation, 11, [f] { return f->SelectDataSaveDir->path(); }),
        text("auto_save_data_name", [f](const QString &t) { f->SelectDataSaveDir->setName(t); })
            .saved(ReconstructionCalculation, 12, [f] { return f->SelectDataSaveDir->name(); }),
        text("auto_save_data_tag", [f](const QString &t) { f->SelectDataSaveDir->setAddTag(t); })
            .saved(ReconstructionCalculation, 13, [f] { return f->SelectDataSaveDir->addTag(); }),
        action("auto_save_data_clear", [f] { f->SelectDataSaveDir->clear0(); }),
        // The limits and the offset are texts of their edits, saved as the numbers they read as;
        // a line must give finite numbers.
        text("auto_save_data_upper_limit", [f](const QString &t) { f->DataUpperLimit->setText(t); })
            .numbers("r")
            .saved(ReconstructionCalculation, 14,
                   [f] { return f->DataUpperLimit->text().toDouble(); }),
        text("auto_save_data_lower_limit", [f](const QString &t) { f->DataLowerLimit->setText(t); })
            .numbers("r")
            .saved(ReconstructionCalculation, 15,
                   [f] { return f->DataLowerLimit->text().toDouble(); }),
        text("auto_save_data_offset", [f](const QString &t) { f->DataOffset->setText(t); })
            .numbers("r")
            .saved(ReconstructionCalculation, 16, [f] { return f->DataOffset->text().toDouble(); }),
        // Settings beyond the classic set are written only when they differ from the classic
        // behaviour, so that a setup of classic settings stays as it always was.
        // What is no number is refused as for every integer; beyond 1 to 17 the nearest is
        // taken.
        integer("auto_save_data_digits",
                [f](int digits) {
                    const int kept = std::clamp(digits, 1, 17);
                    if (kept != digits)
                        qWarning().noquote()
                            << QStringLiteral("auto_save_data_digits %1 is outside 1 to 17; %2 is "
                                              "taken")
                                   .arg(digits)
                                   .arg(kept);
                    f->DataDigits->setValue(kept);
                })
            .saved(ReconstructionCalculation, 17,
                   [f]() -> std::optional<QString> {
                       const int digits = f->DataDigits->value();
                       return digits == 6 ? std::nullopt
                                          : std::optional<QString>(QString::number(digits));
                   }),
        onOff("auto_save_tiff", [f](bool on) { f->AutoSaveTiff->setChecked(on); })
            .saved(ReconstructionCalculation, 18,
                   [f]() -> std::optional<QString> {
                       if (!f->AutoSaveTiff->isChecked())
                           return std::nullopt;
                       return QStringLiteral("1");
                   }),
        directory("auto_save_tiff_path",
                  [f](const QString &dir) { f->SelectTiffSaveDir->setPath(dir); })
            .saved(ReconstructionCalculation, 19,
                   [f]() -> std::optional<QString> {
                       const QString dir = f->SelectTiffSaveDir->path();
                       if (dir.isEmpty())
                           return std::nullopt;
                       return quotedCommandItem(dir);
                   }),
        onOff("auto_save_in_sub_folders", [f](bool on) { f->SaveInSubFolders->setChecked(on); })
            .saved(ReconstructionCalculation, 20, [f] { return f->SaveInSubFolders->isChecked(); }),
        onOff("auto_save_in_sub_folders_of_energy",
              [f](bool on) { f->SubOfEnergy->setChecked(on); })
            .saved(ReconstructionCalculation, 21, [f] { return f->SubOfEnergy->isChecked(); }),
        onOff("auto_save_in_sub_folders_of_slice", [f](bool on) { f->SubOfSlice->setChecked(on); })
            .saved(ReconstructionCalculation, 22, [f] { return f->SubOfSlice->isChecked(); }),

        // CT-XAFS settings.
        // Ticks the switch, whose handler shows or hides the frames, so that a setup brings
        // back what it wrote.
        onOff("add_inf_show", [f](bool on) { f->ShowAdditionalInfo->setChecked(on); })
            .saved(CtXafs, 1, [f] { return f->ShowAdditionalInfo->isChecked(); }),
        onOff("add_inf_KWZ_standard", [f](bool on) { f->SelDDir->setIsKWZStandard(on); })
            .saved(CtXafs, 2, [f] { return f->SelDDir->isKWZStandard(); }),
        directory("seq_exec_dir",
                  [f](const QString &dir) {
                      f->SelDDir->selDir()->setDialogDirectory(dir);
                      f->SelDDir->aDirSelected(dir);
                  })
            .saved(CtXafs, 3, [f] { return f->SelDDir->selDir()->dirName(); }),
        text("seq_exec_file_pattern", [f](const QString &p) { f->SelDDir->setPattern(p); })
            .saved(CtXafs, 4, [f] { return f->SelDDir->pattern(); }),
        several("seq_exec_select_i0", "-",
                [f](const CommandArgs &a) { f->SelI0Files->loadDir(a.text(0), a.from(1), false); })
            .saved(CtXafs, 5,
                   [f]() -> std::optional<QString> {
                       const QStringList files = f->SelI0Files->files();
                       if (files.isEmpty())
                           return std::nullopt;
                       return dirAndPattern(files.first());
                   }),
        onOff("seq_exec_keep_range_on_new_set", [f](bool on) { f->keepOnNewSet->setChecked(on); })
            .saved(CtXafs, 6, [f] { return f->keepOnNewSet->isChecked(); }),
        onOff("seq_exec_show", [f](bool on) { f->ShowAdditionalInfo->setChecked(on); }),
        action("seq_exec_next", [body, f] { body->batch->ok = f->SelDDir->advance(); }),
        action("seq_exec_set", [f] { f->SelDDir->set(); }),
        real("add_inf_raw_i0_val", [f](double v) { f->I0ofRawImage_->setI0Val(v); }),
        onOff("add_inf_raw_i0_from_xafs", [f](bool on) { f->I0ofRawImage_->setCalcFromXafs(on); }),
        file("add_inf_raw_i0_xafs",
             [f](const QString &name) { f->I0ofRawImage_->xafsFile()->fileSelected0(name); }),
        action("add_inf_raw_i0_xafs_clear", [f] { f->I0ofRawImage_->xafsFile()->clear0(); }),
        text("add_inf_raw_i0_eng_ptn",
             [f](const QString &p) { f->I0ofRawImage_->setEngPattern(p); }),
        real("add_inf_i0_i0_val", [f](double v) { f->I0ofI0Image_->setI0Val(v); }),
        onOff("add_inf_i0_i0_from_xafs", [f](bool on) { f->I0ofI0Image_->setCalcFromXafs(on); }),
        file("add_inf_i0_i0_xafs",
             [f](const QString &name) { f->I0ofI0Image_->xafsFile()->fileSelected0(name); }),
        action("add_inf_i0_i0_xafs_clear", [f] { f->I0ofI0Image_->xafsFile()->clear0(); }),
        text("add_inf_i0_i0_eng_ptn", [f](const QString &p) { f->I0ofI0Image_->setEngPattern(p); }),
        onOff("orbisaLink_set_send_msg", [f](bool on) { f->SendMsg2Orbisa->setChecked(on); }),

        // Setups, for unattended runs; a setup does not save these.
        file("setup_save", [body](const QString &name) { body->saveSetup(name); }),
        file("setup_load", [body](const QString &name) { body->loadSetup(name); }),

        // Picture tabs: each command reaches the tab its name says, wherever the worker tabs
        // were inserted.
        integer("show_tab", [f](int i) { f->ImgsTab->setCurrentIndex(i); }),
        action("show_orig", [f] { f->ImgsTab->setCurrentWidget(f->RawImageTab); }),
        action("show_sinogram", [f] { f->ImgsTab->setCurrentWidget(f->SinogramTab); }),
        action("show_ct1", [f] { f->ImgsTab->setCurrentWidget(f->CTImageTab); }),
        action("show_i0", [f] { f->ImgsTab->setCurrentWidget(f->I0ImageTab); }),
        action("show_bg", [f] { f->ImgsTab->setCurrentWidget(f->BGImageTab); }),
        integer("show_ct2",
                [body, f](int k) {
                    if (k >= 0 && k < body->workerPages.size())
                        f->ImgsTab->setCurrentWidget(body->workerPages.at(k));
                }),

        // The 3D view, so that a series can leave a picture of each energy; sets are numbered
        // from 1. A line the view refuses (it logs why) clears the result flag. view3d_load
        // completes when its slices are in (see execLine).
        several("view3d_load", "i",
                [body, result](const CommandArgs &a) {
                    result(body->ctView->loadSliceSet(a.integer(0), a.text(1), a.text(2)));
                }),
        several("view3d_size", "ii",
                [body, result](const CommandArgs &a) {
                    result(body->ctView->setPictureSize(a.integer(0), a.integer(1)));
                }),
        several("view3d_rotate", "rrrr",
                [body, result](const CommandArgs &a) {
                    result(body->ctView->rotateView({a.real(0), a.real(1), a.real(2)}, a.real(3)));
                }),
        several("view3d_window", "irr",
                [body, result](const CommandArgs &a) {
                    result(body->ctView->setWindowPC(a.integer(0), a.real(1), a.real(2)));
                }),
        several("view3d_section", "i-i",
                [body, result](const CommandArgs &a) {
                    result(body->ctView->setSection(a.integer(0), a.on(1), a.integer(2)));
                }),
        file("view3d_save",
             [body, result](const QString &name) { result(body->ctView->saveTo(name)); }),
    });
}
