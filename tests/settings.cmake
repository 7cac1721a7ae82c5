# The settings dialog's suites.

# Form, input rules and filling from a record: nothing here can reach the network
# (no test attaches a card and presses "Aplicar").
ups_unit_test(tst_settingsdialog_form ups_settings ups_translations ups_guitestsupport)

# Everything that presses "Aplicar": the checks, the record that arrives at a simulated
# card, the answers, and the no-card case, each on a segment of its own.
ups_segment_test(tst_settingsdialog_apply LIBS ups_settings ups_translations ups_guitestsupport)

# The card windows' kit on its own: the spinner and the plain-text message box.
ups_unit_test(tst_cardwindow ups_cardwindow)
