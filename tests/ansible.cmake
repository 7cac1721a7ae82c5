# The Ansible collection varnel.idevuva (ansible/): its modules on two simulated sites at
# once, and ansible-test's sanity tests that run without downloads. Not for sanitizer
# builds: the collection drives the plain program, as the package ships it.
if(NOT UPS_SANITIZE AND NOT UPS_TSAN)
    add_test(NAME ansible
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/ansible/ansible_test.sh
                     $<TARGET_FILE:idevuva-cli> $<TARGET_FILE:upssim>)
    set_tests_properties(ansible PROPERTIES TIMEOUT 300 LABELS segment)
    add_test(NAME ansible_sanity
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/ansible/sanity_test.sh
                     ${PROJECT_SOURCE_DIR}/ansible/ansible_collections/varnel/idevuva)
    set_tests_properties(ansible_sanity PROPERTIES TIMEOUT 120 LABELS unit)
endif()
