# Languages and screens: the windows in each locale's language, on screens of 96, 144
# and 192 dpi, and the translation files against the sources.

# The windows in each locale (the main window searches: a segment of its own).
ups_segment_test(tst_language LIBS ups_mainwindow ups_translations ups_guitestsupport)
# It also asks idevuva-cli, without a command, in each locale.
target_compile_definitions(tst_language PRIVATE IDEVUVA_CLI_PATH="$<TARGET_FILE:idevuva-cli>")
add_dependencies(tst_language idevuva-cli)

# The windows on each screen: the offscreen platform takes the screen's dpi from
# QT_FONT_DPI; UPS_EXPECTED_SCALE is the factor the windows must be drawn at.
add_executable(tst_highdpi tst_highdpi.cpp)
target_link_libraries(tst_highdpi PRIVATE ups_testsupport ups_mainwindow ups_translations Qt5::Test)
foreach(screen "96dpi;96;;1" "144dpi;144;;1.5" "192dpi;192;;2" "96dpi_QT_SCALE_FACTOR_2;96;2;2")
    list(GET screen 0 name)
    list(GET screen 1 dpi)
    list(GET screen 2 factor)
    list(GET screen 3 expected)
    set(environment "QT_QPA_PLATFORM=offscreen;QT_FONT_DPI=${dpi};UPS_EXPECTED_SCALE=${expected}")
    if(factor)
        list(APPEND environment "QT_SCALE_FACTOR=${factor}")
    endif()
    add_test(NAME tst_highdpi_${name} COMMAND ${UPS_SEGMENT} -- $<TARGET_FILE:tst_highdpi>)
    set_tests_properties(tst_highdpi_${name} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 120
                         LABELS segment)
endforeach()

# No message of a .ts file is unfinished, obsolete or vanished once lupdate has read
# the sources: every text is translated, and no translation is left over.
add_test(NAME translations
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/translations_test.sh $<TARGET_FILE:Qt5::lupdate> ${PROJECT_SOURCE_DIR}
                 "${UPS_WINDOW_SOURCES_TEXT}" "${UPS_CORE_SOURCES_TEXT}" "${UPS_CLI_SOURCES_TEXT}")
set_tests_properties(translations PROPERTIES TIMEOUT 120 LABELS unit)
