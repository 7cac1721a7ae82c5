# The capture helper: its request/reply codec, and the helper itself on a simulated
# segment with two pairs, driven by a small client in the test.

ups_unit_test(tst_captureprotocol ups_protocol)

# The pacing of the helper's sends, on a clock of the test's own.
ups_unit_test(tst_pacing ups_pacing)

# A stand-in for pcap_datalink preloaded into the helper: it tries calls the helper's
# sandbox must refuse (or allow), or plays a capture that is not Ethernet.
add_library(helperprobe MODULE helperprobe.cpp)
target_link_libraries(helperprobe PRIVATE PkgConfig::PCAP)
set_target_properties(helperprobe PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)

ups_segment_test(tst_capturehelper LIBS ups_protocol ups_pacing SEGMENT_ARGS --second-pair)
target_compile_definitions(tst_capturehelper PRIVATE CAPTURE_HELPER="$<TARGET_FILE:idevuva-capture>"
    HELPER_PROBE="$<TARGET_FILE:helperprobe>"
    CAPTURE_FILTER=$<BOOL:${UPS_CAPTURE_FILTER}>)
add_dependencies(tst_capturehelper idevuva-capture helperprobe)

# The helper's ARP probe, through the link and by hand, on a segment with two pairs.
ups_segment_test(tst_arpprobe LIBS ups_protocol SEGMENT_ARGS --second-pair)
target_compile_definitions(tst_arpprobe PRIVATE CAPTURE_HELPER="$<TARGET_FILE:idevuva-capture>")
add_dependencies(tst_arpprobe idevuva-capture)
