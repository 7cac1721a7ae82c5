# The site record against the real engines: SQLite files in a temporary folder, and a
# PostgreSQL 15 server (Debian's postgresql-15) that the suite makes with initdb, runs as
# the user nobody on a Unix socket in its own temporary folder, and stops. No network.
ups_unit_test(tst_record ups_record)
target_sources(tst_record PRIVATE postgresserver.cpp postgresserver.h)
set_tests_properties(tst_record PROPERTIES TIMEOUT 300)
