# Reconstructs slices 8 to 23 of every data set of the demo CT-XAFS series (make demo writes it
# to build/demo; run from the top of the repository):
#   build/zorvik -nw -e -c build/demo/zorvik.cfg -b examples/series.bat -x -q
# Results go to build/demo/results/data/<energy>/ and build/demo/results/images/<energy>/.

calc_ct2 1
ct_rot_ax_is_v 1
ct_cor 129.25
ct_auto_exec 1
ct_slice_from 8
ct_slice_to 23
ct_slice_step 1
auto_save_data 1
auto_save_image 1
auto_save_data_path build/demo/results/data
auto_save_image_path build/demo/results/images
auto_save_in_sub_folders 1
auto_save_in_sub_folders_of_energy 1
auto_save_in_sub_folders_of_slice 0

# The data sets of the series, one per energy, and the I0 file of each energy.
seq_exec_select_i0 build/demo/i0 *.img
seq_exec_file_pattern *.img
seq_exec_dir build/demo/data

# Keep the settings of this run beside its results; "Load Setup" or
# "setup_load build/demo/results/setup.cfg" brings them back.
setup_save build/demo/results/setup.cfg

# Load the first data set (its I0 file is chosen by energy and the energy tag names the
# results), reconstruct it, then step to the next until there is none.
seq_exec_set
loop
:echo reconstructing
calc_exec
seq_exec_next
:ifng :goto done
seq_exec_set
:goto loop
done
:echo all data sets done
