# The command-line program idevuva-cli and the exported list it reads back.

# The exported list's fields: texts from cards never become formulas.
ups_unit_test(tst_cardtexts ups_mainwindow)

# The spreadsheet reader and the checks made before anything is sent: no network.
ups_unit_test(tst_cli_sheet ups_cli)
target_compile_definitions(tst_cli_sheet PRIVATE CLI_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
# The window's exported lines, built into the program from app/.
target_include_directories(tst_cli_sheet PRIVATE ${PROJECT_SOURCE_DIR}/app)
ups_unit_test(tst_cli_plan ups_cli)
