# Every project include ("...") of the library's sources must name a folder
# its room may use:
#   engine/binding  the binding kit: only itself (and V8);
#   engine/context  the context record: the kit, itself, the public headers;
#   model/model_v7  version 7: the kit, the context record, itself, the DIB
#                   helpers, the tools, the public headers;
#   model/model_v8  version 8: the kit, the context record, itself, the tools,
#                   the public headers;
#   engine/debugger  the debugger and the CPU profile: the kit, the context
#                   record, itself, the tools, the public headers;
#   engine          the engine core: anything but a model.
#   cmake -DSOURCE_DIR=<source root> -P check_layers.cmake
set(rooms engine/binding engine/context model/model_v7 model/model_v8 engine/debugger engine)
set(allowed_engine/binding "engine/binding/")
set(allowed_engine/context "engine/binding/;engine/context/;qfjs/")
set(allowed_model/model_v7 "engine/binding/;engine/context/;model/model_v7/;libzkimg/;tools/;qfjs/")
set(allowed_model/model_v8 "engine/binding/;engine/context/;model/model_v8/;tools/;qfjs/")
set(allowed_engine/debugger "engine/binding/;engine/context/;engine/debugger/;tools/;qfjs/")
set(allowed_engine "engine/;libzkimg/;tools/;qfjs/")
set(forbidden_engine "model/")

# True in ${out} when ${header} starts with one of ${prefixes}.
function(starts_with_any header prefixes out)
  set(found FALSE)
  foreach(prefix IN LISTS prefixes)
    string(FIND "${header}" "${prefix}" at)
    if(at EQUAL 0)
      set(found TRUE)
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

set(violations "")
set(checked 0)
foreach(room IN LISTS rooms)
  file(GLOB sources "${SOURCE_DIR}/${room}/*.h" "${SOURCE_DIR}/${room}/*.cc")
  foreach(source IN LISTS sources)
    math(EXPR checked "${checked} + 1")
    file(STRINGS "${source}" includes REGEX "^#include \"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]*)\".*$" "\\1" header "${line}")
      starts_with_any("${header}" "${allowed_${room}}" allowed)
      starts_with_any("${header}" "${forbidden_${room}}" forbidden)
      if(NOT allowed OR forbidden)
        file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
        string(APPEND violations "\n  ${name} (${room}) includes ${header}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0 OR NOT violations STREQUAL "")
  message(FATAL_ERROR "includes outside their room (${checked} sources read):${violations}")
endif()
message(STATUS "${checked} sources keep to their rooms")
