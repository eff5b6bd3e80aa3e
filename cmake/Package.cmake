# `make package`: one Debian package, qfjsbinding, with everything
# `cmake --install` lays out (the library, its headers, the CMake and
# pkg-config packages, qfjs, qfmacro and the console host, the docs). The
# headers and programs are small and need nothing more at run time than the
# library, so a second package would only add a step for the host developer.
#
# Depends is computed by dpkg-shlibdeps from the packed programs and library.
# libnode.so.108 belongs to no installed package on a machine whose Node.js
# conflicts with libnode108, so the package set-up (scripts/package.sh)
# unpacks libnode108's control files beside a link to the library in
# QFJS_LIBNODE_PACKAGE_DIR; dpkg-shlibdeps then reads the dependency from
# libnode108's own shlibs file, as it would from the installed package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qfjsbinding)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "QuillFrame script engine team")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "QuillFrame script engine team")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "QuillFrame script engine: JavaScript filter scripts for a host's pictures")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "libqfjsbinding embeds V8 so that the QuillFrame image editor (the host) can
run user-written JavaScript filter scripts on its pictures. The package holds
the shared library with its headers, CMake package and pkg-config file, the
qfjs script runner, qfmacro with the console host QuillFrame for batch
macros, and the documentation with examples.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(QFJS_LIBNODE_PACKAGE_DIR ${CMAKE_BINARY_DIR}/libnode108-package CACHE PATH
  "libnode108's control files beside a link to libnode.so.108, for dpkg-shlibdeps")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${QFJS_LIBNODE_PACKAGE_DIR}/usr/lib/x86_64-linux-gnu)
# The library's own shlibs file, so packages built against it get a Depends
# on qfjsbinding computed the same way; any later 1.x serves them.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_STRIP_FILES ON)
include(CPack)
