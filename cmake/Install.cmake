# What `cmake --install` lays out under its prefix:
#   lib/                       libqfjsbinding.so.1.x.y, .so.1 and the .so link,
#                              the CMake package (lib/cmake/QFJSBinding) and the
#                              pkg-config file (lib/pkgconfig/qfjsbinding.pc)
#   include/qfjs/              the public headers and the generated version.h
#   bin/                       qfjs, qfmacro and the console host QuillFrame,
#                              which qfmacro starts from beside itself
#   share/doc/qfjsbinding/     README, docs (with quillframe.d.ts), examples
# lib/ is Debian's multiarch folder when the prefix is /usr (GNUInstallDirs).
include(CMakePackageConfigHelpers)

set(QFJS_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/QFJSBinding)
set(QFJS_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/qfjsbinding)

install(TARGETS qfjsbinding EXPORT QFJSBindingTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/qfjs ${QFJS_GENERATED_INCLUDE_DIR}/qfjs
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")

# The programs that link the library find it through a RUNPATH relative to
# themselves, so an install under any prefix works without LD_LIBRARY_PATH;
# under a prefix whose lib/ the loader searches anyway (/usr) they carry none.
list(FIND CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES "${CMAKE_INSTALL_FULL_LIBDIR}" qfjs_libdir_is_system)
file(RELATIVE_PATH qfjs_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
foreach(program qfjs QuillFrame)
  if(TARGET ${program} AND qfjs_libdir_is_system LESS 0)
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/${qfjs_bin_to_lib}")
  endif()
endforeach()
foreach(program qfjs qfmacro QuillFrame)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${QFJS_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs ${PROJECT_SOURCE_DIR}/examples DESTINATION ${QFJS_INSTALL_DOCDIR})

# find_package(QFJSBinding 1 REQUIRED) gives the imported target
# QFJS::qfjsbinding with the include folder attached. Any 1.x satisfies a
# request for 1.
install(EXPORT QFJSBindingTargets NAMESPACE QFJS:: DESTINATION ${QFJS_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QFJSBindingConfig.cmake.in
  ${CMAKE_BINARY_DIR}/QFJSBindingConfig.cmake
  INSTALL_DESTINATION ${QFJS_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/QFJSBindingConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/QFJSBindingConfig.cmake ${CMAKE_BINARY_DIR}/QFJSBindingConfigVersion.cmake
  DESTINATION ${QFJS_INSTALL_CMAKEDIR})

# pkg-config --cflags --libs qfjsbinding. The file names the prefix it is
# installed under, as pkg-config expects (it then leaves out /usr's own
# folders): the prefix is filled in when installing, so a --prefix given to
# cmake --install and the package's /usr both come out right.
set(QFJS_PC_PREFIX "@CMAKE_INSTALL_PREFIX@")
configure_file(${CMAKE_CURRENT_LIST_DIR}/qfjsbinding.pc.in ${CMAKE_BINARY_DIR}/pkgconfig/qfjsbinding.pc.in @ONLY)
install(CODE "configure_file(\"${CMAKE_BINARY_DIR}/pkgconfig/qfjsbinding.pc.in\"
                             \"${CMAKE_BINARY_DIR}/pkgconfig/qfjsbinding.pc\" @ONLY)")
install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/qfjsbinding.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
