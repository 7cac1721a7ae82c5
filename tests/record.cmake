# The site record against the real engines: SQLite files in a temporary folder, and a
# PostgreSQL 15 server (Debian's postgresql-15) that the suite makes with initdb, runs as
# the user nobody on a Unix socket in its own temporary folder, and stops. No network.
ups_unit_test(tst_record ups_record)
target_sources(tst_record PRIVATE postgresserver.cpp postgresserver.h)
set_tests_properties(tst_record PROPERTIES TIMEOUT 300)

# idevuva-cli with the record on a simulated segment: since_last_visit, diff, history,
# record check and prune, unusable records, no password kept; a record shared through a
# PostgreSQL server the suite starts.
ups_segment_test(tst_cli_record LIBS ups_clitestsupport ups_servicetestsupport TIMEOUT 300)
target_sources(tst_cli_record PRIVATE postgresserver.cpp postgresserver.h)
set_property(TEST tst_cli_record APPEND PROPERTY ENVIRONMENT IDEVUVA_SEARCH_WINDOW_MS=800)
