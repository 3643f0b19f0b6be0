// The command set: every automated setting (batch lines, configuration lines, setups) goes
// through batchExCmd, which sets the panel controls as a user would.
#include "body.h"

#include "automation/batch.h"
#include "display/seekctrl.h"
#include "input/i0ofimage.h"
#include "input/selectdir.h"
#include "recon/ctcalc2ui.h"
#include "ui_body.h"

#include <QDir>
#include <QHash>
#include <QTabWidget>

#include <functional>

namespace {

// Arguments by position; a missing one reads as empty text, 0 or 0.0.
struct Args
{
    const QStringList &args;
    QString text(int i) const { return args.value(i); }
    int integer(int i) const { return args.value(i).toInt(); }
    double real(int i) const { return args.value(i).toDouble(); }
    bool on(int i) const { return integer(i) == 1; }
    QStringList from(int i) const { return args.mid(i); }
};

} // namespace

void Body::buildCommands()
{
    Ui::Body *f = ui.get();
    ProcCtrl *proc = f->procCtrl;
    commands = {
        // Projection images, I0 and background.
        {"images_load",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->CTFiles->loadDir(a.text(0), a.from(1));
         }},
        {"images_new_on_load",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->CTFiles->setLoadNewFiles(a.on(0));
         }},
        {"images_add_on_load",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->CTFiles->setLoadNewFiles(!a.on(0));
         }},
        {"images_clear", [=, this](const QStringList &) { f->CTFiles->clearFiles(); }},
        {"images_exp_time",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->CTFiles->setExpTime(a.real(0));
         }},
        {"images_multi",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->CTFiles->setMulti(a.on(0), a.integer(1));
         }},
        {"images_seek",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->seekCtrl->setValue(std::clamp(a.integer(0), 0, f->seekCtrl->maximum()));
         }},
        {"images_keep_setup",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->CTFiles->setKeepConditions(a.on(0));
         }},
        {"i0_load",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->I0ImgSel->fileSelected0(a.text(0));
         }},
        {"i0_clear", [=, this](const QStringList &) { f->I0ImgSel->clear0(); }},
        {"i0_exp_time",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->I0ImgSel->setExpTime(a.real(0));
         }},
        {"bg_load",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->BGImgSel->fileSelected0(a.text(0));
         }},
        {"bg_clear", [=, this](const QStringList &) { f->BGImgSel->clear0(); }},
        {"bg_exp_time",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->BGImgSel->setExpTime(a.real(0));
         }},
        // Processing parameters.
        {"ct_proc_slice",
         [=, this](const QStringList &l) {
             const Args a{l};
             proc->setSliceNo(a.integer(0));
             session->initSliceNo = false;
         }},
        {"ct_auto_exec",
         [=, this](const QStringList &l) {
             const Args a{l};
             proc->setAutoExec(a.on(0));
         }},
        {"ct_slice_from",
         [=, this](const QStringList &l) {
             const Args a{l};
             proc->setSliceFrom(a.integer(0));
         }},
        {"ct_slice_to",
         [=, this](const QStringList &l) {
             const Args a{l};
             proc->setSliceTo(a.integer(0));
             session->initSliceTo = false;
         }},
        {"ct_slice_step",
         [=, this](const QStringList &l) {
             const Args a{l};
             proc->setSliceStep(a.integer(0));
         }},
        {"ct_threads",
         [=, this](const QStringList &l) {
             const Args a{l};
             proc->setThreads(a.integer(0));
         }},
        {"ct_cor",
         [=, this](const QStringList &l) {
             const Args a{l};
             proc->setCor(a.real(0));
             session->initCor = false;
         }},
        {"ct_recorded_cor_1",
         [=, this](const QStringList &l) {
             const Args a{l};
             proc->setRecordedCoR1(a.integer(0), a.real(1));
         }},
        {"ct_recorded_cor_2",
         [=, this](const QStringList &l) {
             const Args a{l};
             proc->setRecordedCoR2(a.integer(0), a.real(1));
         }},
        {"ct_rot_ax_is_h",
         [=, this](const QStringList &l) {
             const Args a{l};
             proc->setRotAxIsV(!a.on(0));
         }},
        {"ct_rot_ax_is_v",
         [=, this](const QStringList &l) {
             const Args a{l};
             proc->setRotAxIsV(a.on(0));
         }},
        {"ct_angle_offset",
         [=, this](const QStringList &l) {
             const Args a{l};
             proc->setAngleOriginDeg(a.real(0));
         }},
        {"ct_angle_origin",
         [=, this](const QStringList &l) {
             const Args a{l};
             proc->setAngleOriginDeg(a.real(0));
         }},
        {"ct_use_partial_data_set",
         [=, this](const QStringList &l) {
             const Args a{l};
             proc->setUsePartialDataSet(a.on(0));
         }},
        {"ct_dataset_range",
         [=, this](const QStringList &l) {
             const Args a{l};
             proc->setDataSetRangeDeg(a.real(0));
         }},
        {"ct_dataset_using_images",
         [=, this](const QStringList &l) {
             const Args a{l};
             proc->setDataSetUsingImages(a.integer(0));
         }},
        {"ct_dataset_start_image_no",
         [=, this](const QStringList &l) {
             const Args a{l};
             proc->setDataSetStartImageNo(a.integer(0));
         }},
        {"ct_set_disp_region",
         [=, this](const QStringList &l) {
             const Args a{l};
             dRUpdated(a.real(0), a.real(1), a.real(2), a.real(3));
         }},
        {"ct_set_calc_region",
         [=, this](const QStringList &l) {
             const Args a{l};
             cRUpdated(a.real(0), a.real(1), a.real(2), a.real(3));
         }},
        // Reconstruction and saving.
        {"calc_ct1",
         [=, this](const QStringList &l) {
             // The engines are one exclusive pair: switching one off selects the other.
             (Args{l}.on(0) ? f->SelectCt1 : f->SelectCt2)->setChecked(true);
         }},
        {"calc_ct2",
         [=, this](const QStringList &l) {
             (Args{l}.on(0) ? f->SelectCt2 : f->SelectCt1)->setChecked(true);
         }},
        {"calc_show_res",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->ShowCalcRes->setChecked(a.on(0));
         }},
        {"fix_color_scale",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->FixColorScale->setChecked(a.on(0));
         }},
        {"fix_color_min",
         [=, this](const QStringList &l) {
             const Args a{l};
             setColorMin(a.real(0));
         }},
        {"fix_color_max",
         [=, this](const QStringList &l) {
             const Args a{l};
             setColorMax(a.real(0));
         }},
        {"auto_save_image",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->AutoSaveImage->setChecked(a.on(0));
         }},
        {"auto_save_image_path",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->SelectImageSaveDir->setPath(a.text(0));
         }},
        {"auto_save_image_name",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->SelectImageSaveDir->setName(a.text(0));
         }},
        {"auto_save_image_tag",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->SelectImageSaveDir->setAddTag(a.text(0));
         }},
        {"auto_save_image_clear",
         [=, this](const QStringList &) { f->SelectImageSaveDir->clear0(); }},
        {"auto_save_data",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->AutoSaveData->setChecked(a.on(0));
         }},
        {"auto_save_data_path",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->SelectDataSaveDir->setPath(a.text(0));
         }},
        {"auto_save_data_name",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->SelectDataSaveDir->setName(a.text(0));
         }},
        {"auto_save_data_tag",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->SelectDataSaveDir->setAddTag(a.text(0));
         }},
        {"auto_save_data_clear",
         [=, this](const QStringList &) { f->SelectDataSaveDir->clear0(); }},
        {"auto_save_in_sub_folders",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->SaveInSubFolders->setChecked(a.on(0));
         }},
        {"auto_save_in_sub_folders_of_slice",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->SubOfSlice->setChecked(a.on(0));
         }},
        {"auto_save_in_sub_folders_of_energy",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->SubOfEnergy->setChecked(a.on(0));
         }},
        {"auto_save_data_upper_limit",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->DataUpperLimit->setText(a.text(0));
         }},
        {"auto_save_data_lower_limit",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->DataLowerLimit->setText(a.text(0));
         }},
        {"auto_save_data_offset",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->DataOffset->setText(a.text(0));
         }},
        // CT-XAFS settings.
        {"add_inf_show",
         [=, this](const QStringList &l) {
             const Args a{l};
             setShowAdditionalInfo(a.on(0));
         }},
        {"add_inf_kwz_standard",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->SelDDir->setIsKWZStandard(a.on(0));
         }},
        {"add_inf_raw_i0_val",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->I0ofRawImage_->setI0Val(a.real(0));
         }},
        {"add_inf_raw_i0_from_xafs",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->I0ofRawImage_->setCalcFromXafs(a.on(0));
         }},
        {"add_inf_raw_i0_xafs",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->I0ofRawImage_->xafsFile()->fileSelected0(a.text(0));
         }},
        {"add_inf_raw_i0_xafs_clear",
         [=, this](const QStringList &) { f->I0ofRawImage_->xafsFile()->clear0(); }},
        {"add_inf_raw_i0_eng_ptn",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->I0ofRawImage_->setEngPattern(a.text(0));
         }},
        {"add_inf_i0_i0_val",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->I0ofI0Image_->setI0Val(a.real(0));
         }},
        {"add_inf_i0_i0_from_xafs",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->I0ofI0Image_->setCalcFromXafs(a.on(0));
         }},
        {"add_inf_i0_i0_xafs",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->I0ofI0Image_->xafsFile()->fileSelected0(a.text(0));
         }},
        {"add_inf_i0_i0_xafs_clear",
         [=, this](const QStringList &) { f->I0ofI0Image_->xafsFile()->clear0(); }},
        {"add_inf_i0_i0_eng_ptn",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->I0ofI0Image_->setEngPattern(a.text(0));
         }},
        // Picture tabs: each command reaches the tab its name says, wherever the worker tabs
        // were inserted.
        {"show_tab",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->ImgsTab->setCurrentIndex(a.integer(0));
         }},
        {"show_orig",
         [=, this](const QStringList &) { f->ImgsTab->setCurrentWidget(f->RawImageTab); }},
        {"show_sinogram",
         [=, this](const QStringList &) { f->ImgsTab->setCurrentWidget(f->SinogramTab); }},
        {"show_ct1",
         [=, this](const QStringList &) { f->ImgsTab->setCurrentWidget(f->CTImageTab); }},
        {"show_i0",
         [=, this](const QStringList &) { f->ImgsTab->setCurrentWidget(f->I0ImageTab); }},
        {"show_bg",
         [=, this](const QStringList &) { f->ImgsTab->setCurrentWidget(f->BGImageTab); }},
        {"show_ct2",
         [=, this](const QStringList &l) {
             const Args a{l};
             const int k = a.integer(0);
             if (k >= 0 && k < workerPages.size())
                 f->ImgsTab->setCurrentWidget(workerPages.at(k));
         }},
        {"orbisalink_set_send_msg",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->SendMsg2Orbisa->setChecked(a.on(0));
         }},
        {"seq_exec_show",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->ShowAdditionalInfo->setChecked(a.on(0));
         }},
        {"seq_exec_dir",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->SelDDir->selDir()->setDialogDirectory(a.text(0));
             f->SelDDir->aDirSelected(a.text(0));
         }},
        {"seq_exec_file_pattern",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->SelDDir->setPattern(a.text(0));
         }},
        {"seq_exec_next", [=, this](const QStringList &) { batch->ok = f->SelDDir->advance(); }},
        {"seq_exec_set", [=, this](const QStringList &) { f->SelDDir->set(); }},
        {"seq_exec_select_i0",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->SelI0Files->loadDir(a.text(0), a.from(1), false);
         }},
        {"seq_exec_keep_range_on_new_set",
         [=, this](const QStringList &l) {
             const Args a{l};
             f->keepOnNewSet->setChecked(a.on(0));
         }},
    };
}

void Body::batchExCmd(BatchCmd cmd)
{
    execLine(cmd, Session::Source::Batch);
}

void Body::execLine(const BatchCmd &cmd, Session::Source source)
{
    // Every line waits while files load, whatever its source: a reconstruction must never see
    // a half-loaded set, and settings apply to the set that is in.
    if (session->isLoading()) {
        session->defer(cmd, source);
        return;
    }
    const bool batchLine = source == Session::Source::Batch;
    const QString word = cmd.name.toLower();
    if (word == QLatin1String("calc_exec")) {
        // A batch line completes when the reconstruction it starts has ended.
        if (batchLine)
            session->batchWait = Session::BatchWait::Calculation;
        if (source == Session::Source::User)
            toggleCalcCt();
        else
            emit batchCalcStart();
        return;
    }
    const auto it = commands.constFind(word);
    if (it != commands.constEnd())
        (*it)(cmd.args);
    if (!batchLine)
        return; // configuration and setup lines are no lines of a batch run
    // Loading started by the line (files are read one per event-loop turn) completes it when
    // the last file is in; anything else completes at once.
    if (session->isLoading()
        && (word == QLatin1String("images_load") || word == QLatin1String("seq_exec_set"))) {
        session->batchWait = Session::BatchWait::Load;
        return;
    }
    emit callBatchCheckEnd();
}

void Body::runDeferredLines()
{
    // A line that starts loading again makes the rest wait once more, in order.
    const QList<Session::DeferredLine> waiting = session->takeDeferred();
    for (const Session::DeferredLine &line : waiting)
        execLine(line.cmd, line.source);
}
