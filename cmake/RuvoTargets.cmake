# Helpers shared by every subsystem's CMakeLists.txt, so that warnings, defines and test
# registration are spelled once.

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
  if(RUVO_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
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
  set(env "RUVO_AUDIO=null:fast")
  if(ARG_XCB)
    list(APPEND env "QT_QPA_PLATFORM=xcb")
  else()
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${env}"
    TIMEOUT ${ARG_TIMEOUT}
    LABELS "${ARG_LABELS}")
endfunction()
