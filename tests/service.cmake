# The service windows' suites: the maintenance window with the firmware upload, and
# the MAC recording window.

# Firmware image files and a card's firmware service for the upload suites.
add_library(ups_servicetestsupport STATIC
    firmwaretestimage.cpp firmwaretestimage.h
    firmwarecard.cpp firmwarecard.h
)
target_include_directories(ups_servicetestsupport PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(ups_servicetestsupport PUBLIC Qt5::Core)

# The image checks and the pieces read from the file: no network.
ups_unit_test(tst_firmwareimage ups_maintenance ups_servicetestsupport)

# The firmware upload, through the window and on its own, against a card's firmware
# service played inside the segment.
ups_segment_test(tst_firmwareupload LIBS ups_maintenance ups_translations ups_guitestsupport ups_servicetestsupport)

# The maintenance window's form, its card, reboot and factory reset on a segment.
ups_segment_test(tst_maintenancewindow LIBS ups_maintenance ups_translations ups_guitestsupport ups_servicetestsupport)

# The MAC recording window: form, entry rule, and the write a simulated card receives.
ups_segment_test(tst_macrecordwindow LIBS ups_macrecord ups_translations ups_guitestsupport)

# Each kind of failed command through each window that sends one: the reason is in the
# message.
ups_segment_test(tst_failure_reasons LIBS ups_settings ups_maintenance ups_macrecord ups_translations
                 ups_guitestsupport)
