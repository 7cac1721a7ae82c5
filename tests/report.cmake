# The handover report: a record the suite writes itself, made into each format by
# idevuva-cli report and by the writers, the PDF read back with poppler-utils. No network.
ups_unit_test(tst_report ups_reportpdf)
target_compile_definitions(tst_report PRIVATE IDEVUVA_CLI_PATH="$<TARGET_FILE:idevuva-cli>")
add_dependencies(tst_report idevuva-cli)
set_tests_properties(tst_report PROPERTIES TIMEOUT 300)
