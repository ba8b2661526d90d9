# One small helper per target kind; every target of ours gets the same warnings and
# sanitizer flags, so a flag is never forgotten on one of them.

if(QG_SANITIZE AND QG_TSAN)
  message(FATAL_ERROR "QG_SANITIZE and QG_TSAN cannot be combined")
endif()
if(QG_FUZZ AND (QG_TSAN OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
  message(FATAL_ERROR "QG_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang) and no QG_TSAN")
endif()

set(QG_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Werror)
set(QG_SAN_FLAGS "")
if(QG_FUZZ)
  # Every library gets libFuzzer's coverage hooks; only the fuzz targets link its main().
  set(QG_SAN_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
elseif(QG_SANITIZE)
  set(QG_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(QG_TSAN)
  set(QG_SAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
endif()
if(QG_SAN_FLAGS)
  add_compile_options(${QG_SAN_FLAGS})
  add_link_options(${QG_SAN_FLAGS})
endif()

function(_qg_common target)
  target_compile_options(${target} PRIVATE ${QG_WARNINGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# qg_library(name SOURCES ... [DEPS ...]): a static library of ours.
function(qg_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  _qg_common(${name})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# qg_shared(name OUTPUT file-stem SOURCES ... [DEPS ...]): a shared library with a fixed C interface.
function(qg_shared name)
  cmake_parse_arguments(A "" "OUTPUT" "SOURCES;DEPS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  _qg_common(${name})
  set_target_properties(${name} PROPERTIES OUTPUT_NAME ${A_OUTPUT}
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
  target_link_libraries(${name} PRIVATE ${A_DEPS})
endfunction()

# qg_program(name SOURCES ... [DEPS ...]): an executable that ships.
function(qg_program name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  _qg_common(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin
    BUILD_RPATH "${PROJECT_BINARY_DIR}/lib")
  target_link_libraries(${name} PRIVATE ${A_DEPS})
endfunction()

# qg_test(name SOURCES ... [DEPS ...] [ENV ...]): a GoogleTest binary registered with CTest.
function(qg_test name)
  if(NOT QG_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;ENV" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  _qg_common(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests
    BUILD_RPATH "${PROJECT_BINARY_DIR}/lib")
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 ENVIRONMENT "${A_ENV}")
endfunction()

# qg_script_test(name SCRIPT file [ARGS ...] [DEPENDS targets...]): a test run by /usr/bin/python3
# (Debian's python3-* packages are visible to it, not to other interpreters on PATH).
function(qg_script_test name)
  if(NOT QG_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "SCRIPT" "ARGS" ${ARGN})
  add_test(NAME ${name} COMMAND /usr/bin/python3 ${A_SCRIPT} ${A_ARGS})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600
    ENVIRONMENT "QG_BUILD_DIR=${PROJECT_BINARY_DIR};PYTHONDONTWRITEBYTECODE=1")
endfunction()

# qg_fuzz(name SOURCES ... [DEPS ...]): a fuzz target over the corpus fuzz/corpus/<name>. With
# QG_FUZZ it is a libFuzzer binary; otherwise fuzz/replay_main.cpp gives it a main() that runs
# the corpus files once. Either way the test fuzz_<name>_corpus replays the corpus.
function(qg_fuzz name)
  if(NOT QG_TESTS AND NOT QG_FUZZ)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  set(target fuzz_${name})
  set(corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  if(QG_FUZZ)
    add_executable(${target} ${A_SOURCES})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    set(replay -runs=0 ${corpus})
  else()
    add_executable(${target} ${A_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    set(replay ${corpus})
  endif()
  _qg_common(${target})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz
    BUILD_RPATH "${PROJECT_BINARY_DIR}/lib")
  target_link_libraries(${target} PRIVATE ${A_DEPS})
  if(QG_TESTS)
    add_test(NAME ${target}_corpus COMMAND ${target} ${replay})
    set_tests_properties(${target}_corpus PROPERTIES TIMEOUT 300)
  endif()
endfunction()
