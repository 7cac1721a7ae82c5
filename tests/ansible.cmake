# The Ansible collection varnel.idevuva (ansible/): its modules on two simulated sites at
# once, and its sanity tests and linters. Not for sanitizer
# builds: the collection drives the plain program, as the package ships it.
if(NOT UPS_SANITIZE AND NOT UPS_TSAN)
    add_test(NAME ansible
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/ansible/ansible_test.sh
                     $<TARGET_FILE:idevuva-cli> $<TARGET_FILE:upssim>)
    # The simulated cards answer within milliseconds: every idevuva-cli the modules run
    # searches for 0.8 s, not the program's 2.5 s (the test checks that each run got it).
    set_tests_properties(ansible PROPERTIES TIMEOUT 420 LABELS segment
                         ENVIRONMENT "IDEVUVA_SEARCH_WINDOW_MS=800;IDEVUVA_RECORD=off")
    add_test(NAME ansible_sanity
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/ansible/sanity_test.sh
                     ${PROJECT_SOURCE_DIR}/ansible/ansible_collections/varnel/idevuva)
    set_tests_properties(ansible_sanity PROPERTIES TIMEOUT 120 LABELS unit)
    # The sanity tests ansible-test would download its own tools for, with Debian's
    # (pycodestyle, pylint, yamllint, python3-voluptuous), and ansible-lint's production
    # profile on the collection, its docs playbooks and its tests.
    foreach(tool IN ITEMS pep8 pylint yamllint validate-modules ansible-lint)
        add_test(NAME ansible_${tool}
                 COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/ansible/sanity_test.sh
                         ${PROJECT_SOURCE_DIR}/ansible/ansible_collections/varnel/idevuva ${tool})
        set_tests_properties(ansible_${tool} PROPERTIES TIMEOUT 180 LABELS unit)
    endforeach()
endif()
