# Chemical-state maps of the XANES demo series (make demo-xanes writes it to
# build/xanes-demo; run from the top of the repository):
#   build/zorvik -nw -e -c build/xanes-demo/zorvik.cfg -b examples/xanes.bat -x -q
# Reconstructs slices 2 to 5 of every energy as float TIFFs sorted by energy, then registers
# slice 4 of every energy onto the highest energy and makes its maps into
# build/xanes-demo/results/xanes/.

calc_ct2 1
ct_rot_ax_is_v 1
ct_auto_exec 1
ct_slice_from 2
ct_slice_to 5
ct_slice_step 1
auto_save_tiff 1
auto_save_tiff_path build/xanes-demo/results/tiff
auto_save_in_sub_folders 1
auto_save_in_sub_folders_of_energy 1
auto_save_in_sub_folders_of_slice 0

# The data sets of the series, one per energy, and the I0 file of each energy.
seq_exec_select_i0 build/xanes-demo/i0 *.img
seq_exec_file_pattern *.img
seq_exec_dir build/xanes-demo/data

seq_exec_set
loop
calc_exec
seq_exec_next
:ifng :goto maps
seq_exec_set
:goto loop

# The maps of slice 4: edge jump, E0, white line, the fraction of each reference and the
# R-factor of the fit, as float TIFFs, and the shift applied to each energy.
maps
xanes_files build/xanes-demo/results/tiff *.tif
xanes_slice 4
xanes_edge 7112
xanes_reference_clear
xanes_reference reduced build/xanes-demo/references/reduced.txt
xanes_reference oxidised build/xanes-demo/references/oxidised.txt
xanes_save_path build/xanes-demo/results/xanes
xanes_exec
:ifng :goto failed
:echo maps written
:goto end
failed
:echo no maps
end
