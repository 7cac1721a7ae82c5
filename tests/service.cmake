# The service windows' suites.
