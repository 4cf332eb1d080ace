# One helper per kind of target. Every target gets the same warnings and the
# Qt string-cast guards; widget tests run on the offscreen platform.
#
# Include roots are per layer: a library's headers are reachable as
# "<its folder>/<file>.h" only from targets that link it (directly or through
# a PUBLIC dependency). Each library gets its own root under the build folder
# holding one link, <root>/<its folder> -> the source folder, so a lower layer
# that includes an upper layer's header fails to compile instead of quietly
# growing a cycle.

set(MERCAVO_QT_DEFS QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_KEYWORDS
    QT_NO_URL_CAST_FROM_STRING QT_USE_QSTRINGBUILDER)

function(_mercavo_refuse_unknown fn)
  if(ARGN)
    message(FATAL_ERROR "${fn}: unknown arguments: ${ARGN}")
  endif()
endfunction()

function(_mercavo_common_setup target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  target_compile_definitions(${target} PUBLIC ${MERCAVO_QT_DEFS})
  set_target_properties(${target} PROPERTIES AUTOMOC ON AUTORCC ON)
endfunction()

# mercavo_include_root(TARGET DIR [PRIVATE]): makes DIR's headers reachable as
# "<DIR relative to the tree>/x.h" for TARGET and (unless PRIVATE) whatever
# links it.
function(mercavo_include_root target dir)
  set(scope PUBLIC)
  if(ARGN STREQUAL "PRIVATE")
    set(scope PRIVATE)
  elseif(ARGN)
    _mercavo_refuse_unknown(mercavo_include_root ${ARGN})
  endif()
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${rel} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${rel})
    file(CREATE_LINK ${dir} ${root}/${rel} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# mercavo_library(NAME [DIR dir] [SOURCES ...] [DEPS ...] [PRIVATE_DEPS ...])
# Takes every .cpp/.h directly in DIR (default: the current folder).
function(mercavo_library name)
  cmake_parse_arguments(ARG "" "DIR" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  _mercavo_refuse_unknown(mercavo_library ${ARG_UNPARSED_ARGUMENTS})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h ${ARG_DIR}/*.qrc)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(NOT srcs AND NOT ARG_SOURCES)
    # A folder whose first file is still to come still yields a library.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "namespace { [[maybe_unused]] int unused; }\n")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs} ${ARG_SOURCES})
  _mercavo_common_setup(${name})
  mercavo_include_root(${name} ${ARG_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# mercavo_executable(NAME SOURCES ... DEPS ...)
function(mercavo_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  _mercavo_refuse_unknown(mercavo_executable ${ARG_UNPARSED_ARGUMENTS})
  add_executable(${name} ${ARG_SOURCES})
  _mercavo_common_setup(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
endfunction()

# mercavo_test(NAME SOURCES ... DEPS ... [ENGINES] [GUI] [TIMEOUT s])
# ENGINES: the test is registered once per storage engine (NAME_sqlite,
# NAME_postgres); the test reads MERCAVO_TEST_ENGINE to pick one.
# A test reaches its own folder's helpers as "tests/<folder>/x.h".
function(mercavo_test name)
  cmake_parse_arguments(ARG "ENGINES;GUI" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
  _mercavo_refuse_unknown(mercavo_test ${ARG_UNPARSED_ARGUMENTS})
  add_executable(${name} ${ARG_SOURCES})
  _mercavo_common_setup(${name})
  mercavo_include_root(${name} ${CMAKE_CURRENT_SOURCE_DIR} PRIVATE)
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_DEPS})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(env "QT_QPA_PLATFORM=offscreen" "LC_ALL=C.UTF-8")
  if(ARG_ENGINES)
    foreach(engine sqlite postgres)
      add_test(NAME ${name}_${engine} COMMAND ${name})
      set_tests_properties(${name}_${engine} PROPERTIES
        ENVIRONMENT "${env};MERCAVO_TEST_ENGINE=${engine}" TIMEOUT ${ARG_TIMEOUT})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${ARG_TIMEOUT})
  endif()
endfunction()

