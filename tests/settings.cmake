# The settings dialog's suites.
