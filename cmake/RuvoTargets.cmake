# Helpers shared by every subsystem's CMakeLists.txt, so that warnings, defines and test
# registration are spelled once.

# Sanitizers apply to everything the build compiles and links (program, plug-ins, test support),
# so that a report is never hidden in a library built without them.
string(TOLOWER "${RUVO_SANITIZE}" ruvo_sanitize)
if(ruvo_sanitize STREQUAL "on" OR ruvo_sanitize STREQUAL "address")
  set(ruvo_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined)
elseif(ruvo_sanitize STREQUAL "thread")
  set(ruvo_sanitize_flags -fsanitize=thread)
elseif(ruvo_sanitize AND NOT ruvo_sanitize STREQUAL "off")
  message(FATAL_ERROR "RUVO_SANITIZE must be OFF, ON, address or thread, not '${RUVO_SANITIZE}'")
endif()
if(ruvo_sanitize_flags)
  add_compile_options(${ruvo_sanitize_flags} -fno-omit-frame-pointer)
  add_link_options(${ruvo_sanitize_flags})
endif()

function(ruvo_compile_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(RUVO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_CAST_TO_ASCII
    QT_NO_URL_CAST_FROM_STRING
    QT_USE_QSTRINGBUILDER)
endfunction()

# ruvo_add_library(<subsystem> SOURCES ... [LIBS ...])
# Each subsystem folder of src/ is one static library named ruvo_<subsystem>; the umbrella target
# ruvocore links them all.
function(ruvo_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(ruvo_${name} STATIC ${ARG_SOURCES})
  target_include_directories(ruvo_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(ruvo_${name} PUBLIC ${ARG_LIBS})
  ruvo_compile_options(ruvo_${name})
  set_property(GLOBAL APPEND PROPERTY RUVO_LIBRARIES ruvo_${name})
endfunction()

# ruvo_add_test(<name> SOURCES ... [LIBS ...] [GUI] [TIMEOUT seconds] [LABELS ...])
# A QtTest program registered with CTest. GUI tests run on the offscreen platform unless the
# test says otherwise; every test gets its own settings home and working directory.
function(ruvo_add_test name)
  cmake_parse_arguments(ARG "GUI;XCB" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test ruvo_testsupport ${ARG_LIBS})
  ruvo_compile_options(${name})
  add_test(NAME ${name} COMMAND ${name})
  # A temporary and a runtime directory of its own: the single-instance channel (shared-memory key
  # file and local socket) lives in the runtime directory, or the temporary one without it, so a
  # test never meets a player the user is running, nor another test's.
  set(tmp ${CMAKE_CURRENT_BINARY_DIR}/${name}.tmp)
  set(runtime ${CMAKE_CURRENT_BINARY_DIR}/${name}.runtime)
  file(MAKE_DIRECTORY ${tmp} ${runtime})
  file(CHMOD ${runtime} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set(env "RUVO_AUDIO=null:fast" "TMPDIR=${tmp}" "XDG_RUNTIME_DIR=${runtime}")
  if(ARG_XCB)
    list(APPEND env "QT_QPA_PLATFORM=xcb")
  else()
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # Sanitized code runs several times slower; a time-out is there to catch a hang, not to time.
  if(ruvo_sanitize_flags)
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 4")
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${env}"
    TIMEOUT ${ARG_TIMEOUT}
    LABELS "${ARG_LABELS}")
endfunction()
