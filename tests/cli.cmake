# The command-line program idevuva-cli and the exported list it reads back.

# The exported list's fields: texts from cards never become formulas.
ups_unit_test(tst_cardtexts ups_core)

# The spreadsheet reader and the checks made before anything is sent: no network.
ups_unit_test(tst_cli_sheet ups_cli)
target_compile_definitions(tst_cli_sheet PRIVATE CLI_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
ups_unit_test(tst_cli_plan ups_cli)
# watch: what changed between two searches. No network.
ups_unit_test(tst_cardevents ups_cli)

# The commands as the registry describes them, against the bash completion and the
# manual page's synopsis shipped beside the program. No network.
ups_unit_test(tst_cli_registry ups_cli)
target_compile_definitions(tst_cli_registry PRIVATE CLI_SOURCES="${PROJECT_SOURCE_DIR}/cli")

# The command line's own words in English and Portuguese: the settings refused, the
# warnings, watch's text lines. No network.
ups_unit_test(tst_cli_words ups_cli ups_translations)

# The site checks of the core: warnings of each row, settings refused because of the
# site, a plan compared card by card. No network.
ups_unit_test(tst_site ups_core)
ups_unit_test(tst_addressbatch ups_core)

# The program itself, run as a user runs it, on simulated segments.
add_library(ups_clitestsupport STATIC clirunner.cpp clirunner.h)
target_include_directories(ups_clitestsupport PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(ups_clitestsupport PUBLIC Qt5::Core)
target_compile_definitions(ups_clitestsupport PRIVATE IDEVUVA_CLI_PATH="$<TARGET_FILE:idevuva-cli>")
add_dependencies(ups_clitestsupport idevuva-cli)

# list, set, reboot, factory-reset and firmware; two ports for the search of every interface.
ups_segment_test(tst_cli_commands LIBS ups_clitestsupport ups_servicetestsupport SEGMENT_ARGS --second-pair
                 TIMEOUT 600)
# apply: the spreadsheets, the checks before sending, the verifying search.
ups_segment_test(tst_cli_apply LIBS ups_clitestsupport TIMEOUT 600)
target_compile_definitions(tst_cli_apply PRIVATE CLI_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
# The site checks: warnings in list, settings that would strand a card refused by set and
# apply, the note on a card left outside this computer's network, check against a plan.
ups_segment_test(tst_cli_site LIBS ups_clitestsupport ups_servicetestsupport TIMEOUT 600)
# address: new cards given addresses from a range, and the sheet it writes applied.
ups_segment_test(tst_cli_address LIBS ups_clitestsupport ups_csvoracle TIMEOUT 600)
# The window's "Exportar planejamento" read back by apply, check and list --as-plan.
ups_segment_test(tst_plan_export LIBS ups_mainwindow ups_translations ups_clitestsupport
                 ups_guitestsupport)
# Where the cards' passwords come from: files, standard input, the terminal; never the
# arguments.
ups_segment_test(tst_cli_passwords LIBS ups_clitestsupport TIMEOUT 600)
# The verifying search of set and apply, in the process: verified, or not and why.
ups_segment_test(tst_cli_provisioner LIBS ups_cli)
# watch: the JSON lines as they come, a card changed, gone and back, a failed search, and
# the stop after the search in progress.
ups_segment_test(tst_cli_watch LIBS ups_clitestsupport TIMEOUT 300)
# The bash completion, asked for a table of command lines; in a segment, where the
# interfaces to complete are known.
add_test(NAME completion
         COMMAND ${UPS_SEGMENT} --sim $<TARGET_FILE:upssim> --second-pair --
                 ${CMAKE_CURRENT_SOURCE_DIR}/completion_test.sh ${PROJECT_SOURCE_DIR}/cli/idevuva-cli.bash)
set_tests_properties(completion PROPERTIES TIMEOUT 60 LABELS segment)
# firmware across cards: batches, the failures allowed, the wait for each card to come
# back with its version, and what reached the cards (their frame log and connections).
ups_segment_test(tst_cli_firmware LIBS ups_clitestsupport ups_servicetestsupport TIMEOUT 300)

# These suites only wait for the simulated cards, which answer within milliseconds: each
# idevuva-cli they run searches for 0.8 s, not the program's 2.5 s. A test that times a
# search itself asks for the window it times.
foreach(suite IN ITEMS tst_cli_commands tst_cli_apply tst_cli_site tst_plan_export tst_cli_address
        tst_cli_passwords tst_cli_watch tst_cli_firmware)
    set_property(TEST ${suite} APPEND PROPERTY ENVIRONMENT IDEVUVA_SEARCH_WINDOW_MS=800)
endforeach()
