# The capture helper: its request/reply codec, and the helper itself on a simulated
# segment with two pairs, driven by a small client in the test.

ups_unit_test(tst_captureprotocol ups_protocol)

# The pacing of the helper's sends, on a clock of the test's own.
ups_unit_test(tst_pacing ups_pacing)

ups_segment_test(tst_capturehelper LIBS ups_protocol SEGMENT_ARGS --second-pair)
target_compile_definitions(tst_capturehelper PRIVATE CAPTURE_HELPER="$<TARGET_FILE:idevuva-capture>")
add_dependencies(tst_capturehelper idevuva-capture)
