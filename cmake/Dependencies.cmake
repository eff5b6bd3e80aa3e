# V8 is unpacked from Debian's libnode108/libnode-dev into .deps/v8 by
# scripts/install-deps.sh; compile only against those headers (V8 10.2), never
# against a Node.js installation's headers elsewhere on the machine.
set(QFJS_V8_ROOT "${CMAKE_SOURCE_DIR}/.deps/v8/usr" CACHE PATH "Root of the unpacked libnode packages")
set(QFJS_V8_INCLUDE_DIR "${QFJS_V8_ROOT}/include/node")
# The same version's full include tree, searched after the one above: the
# only headers taken from it are v8-fast-api-calls.h (the fast calls of the
# per-pixel methods) and v8-inspector.h (the debugger), which the smaller
# tree does not ship.
set(QFJS_V8_FULL_INCLUDE_DIR "${QFJS_V8_ROOT}/include/nodejs/deps/v8/include")
set(QFJS_V8_LIBRARY "${QFJS_V8_ROOT}/lib/x86_64-linux-gnu/libnode.so.108")
if(NOT EXISTS "${QFJS_V8_INCLUDE_DIR}/v8.h" OR NOT EXISTS "${QFJS_V8_FULL_INCLUDE_DIR}/v8-fast-api-calls.h" OR NOT EXISTS "${QFJS_V8_LIBRARY}")
  message(FATAL_ERROR "V8 not found under ${QFJS_V8_ROOT}; run scripts/install-deps.sh")
endif()
get_filename_component(QFJS_V8_LIBDIR "${QFJS_V8_LIBRARY}" DIRECTORY)

# The debugger's header must be there too, and both trees the very same version.
if(NOT EXISTS "${QFJS_V8_FULL_INCLUDE_DIR}/v8-inspector.h")
  message(FATAL_ERROR "v8-inspector.h not found under ${QFJS_V8_FULL_INCLUDE_DIR}; run scripts/install-deps.sh")
endif()
file(SHA256 "${QFJS_V8_INCLUDE_DIR}/v8-version.h" QFJS_V8_VERSION_HASH)
file(SHA256 "${QFJS_V8_FULL_INCLUDE_DIR}/v8-version.h" QFJS_V8_FULL_VERSION_HASH)
if(NOT QFJS_V8_VERSION_HASH STREQUAL QFJS_V8_FULL_VERSION_HASH)
  message(FATAL_ERROR "The V8 headers under ${QFJS_V8_FULL_INCLUDE_DIR} are not the version of ${QFJS_V8_INCLUDE_DIR}")
endif()

add_library(v8 SHARED IMPORTED GLOBAL)
set_target_properties(v8 PROPERTIES
  IMPORTED_LOCATION "${QFJS_V8_LIBRARY}"
  IMPORTED_NO_SONAME FALSE
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${QFJS_V8_INCLUDE_DIR};${QFJS_V8_FULL_INCLUDE_DIR}"
  INTERFACE_INCLUDE_DIRECTORIES "${QFJS_V8_INCLUDE_DIR};${QFJS_V8_FULL_INCLUDE_DIR}")

find_package(Threads REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS filesystem system)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
find_package(PNG REQUIRED)

# Picture files of the reference host: libvips for JPEG, TIFF, WebP and GIF,
# giflib for GIF palettes, libzip and pugixml for OpenRaster.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QFJS_IMAGE_LIBS REQUIRED IMPORTED_TARGET vips libgif libzip pugixml)

find_path(PICOJSON_INCLUDE_DIR picojson.h PATH_SUFFIXES picojson REQUIRED)
add_library(picojson INTERFACE IMPORTED GLOBAL)
set_target_properties(picojson PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${PICOJSON_INCLUDE_DIR}"
  INTERFACE_COMPILE_DEFINITIONS "PICOJSON_USE_INT64")

# Compile settings of everything inside libqfjsbinding.
add_library(qfjs_lib_flags INTERFACE)
target_include_directories(qfjs_lib_flags INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
target_compile_definitions(qfjs_lib_flags INTERFACE QFJS_BUILDING_LIBRARY)
target_compile_options(qfjs_lib_flags INTERFACE -fvisibility=hidden -fvisibility-inlines-hidden)
target_link_libraries(qfjs_lib_flags INTERFACE
  v8 picojson Boost::filesystem Boost::system ICU::uc ICU::i18n ICU::data Threads::Threads ${CMAKE_DL_LIBS})
