# qfjs/version.h: the project version for the library's users and for the
# programs that report it. Generated into the build tree's include folder,
# which the qfjsbinding target hands to whatever links it, and installed
# beside the other public headers.
set(QFJS_GENERATED_INCLUDE_DIR ${CMAKE_BINARY_DIR}/include)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${QFJS_GENERATED_INCLUDE_DIR}/qfjs/version.h @ONLY)
