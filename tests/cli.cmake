# The command-line program idevuva-cli and the exported list it reads back.

# The exported list's fields: texts from cards never become formulas.
ups_unit_test(tst_cardtexts ups_mainwindow)
