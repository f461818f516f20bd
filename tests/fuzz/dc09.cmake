# The SIA DC-09 fuzz target (tests/fuzz/fuzz_dc09.cpp): the frame parser, the decryption and the
# readers, compiled into the target itself so that they carry the fuzzer's instrumentation.
# With clang it is a libFuzzer program and its test is a short run on the seed corpus (new inputs
# go to a folder in the build tree, never into the sources); with another compiler it is a plain
# program and its test replays the seed corpus through the same entry point.
find_package(OpenSSL REQUIRED)
set(GX_DC09_FUZZ_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/fuzz_dc09.cpp
  ${PROJECT_SOURCE_DIR}/gathex/dc09/dc09crc.cpp
  ${PROJECT_SOURCE_DIR}/gathex/dc09/dc09cipher.cpp
  ${PROJECT_SOURCE_DIR}/gathex/dc09/dc09frame.cpp
  ${PROJECT_SOURCE_DIR}/gathex/dc09/dc09content.cpp
  ${PROJECT_SOURCE_DIR}/gathex/dc09/dc09events.cpp
  ${PROJECT_SOURCE_DIR}/gathex/dc09/dc09reading.cpp
  ${PROJECT_SOURCE_DIR}/gathex/dc09/dc09build.cpp)
set(GX_DC09_FUZZ_CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus/fuzz_dc09)
add_executable(fuzz_dc09 ${GX_DC09_FUZZ_SOURCES})
set_target_properties(fuzz_dc09 PROPERTIES AUTOMOC OFF)
target_include_directories(fuzz_dc09 PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(fuzz_dc09 PRIVATE Qt6::Core OpenSSL::Crypto)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(fuzz_dc09 PRIVATE -fsanitize=fuzzer,address -g -O1)
  target_link_options(fuzz_dc09 PRIVATE -fsanitize=fuzzer,address)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fuzz_dc09_found)
  add_test(NAME fuzz_dc09 COMMAND fuzz_dc09 -max_total_time=30 -rss_limit_mb=2048
           ${CMAKE_CURRENT_BINARY_DIR}/fuzz_dc09_found ${GX_DC09_FUZZ_CORPUS})
else()
  target_compile_definitions(fuzz_dc09 PRIVATE GX_FUZZ_REPLAY)
  add_test(NAME fuzz_dc09 COMMAND fuzz_dc09 ${GX_DC09_FUZZ_CORPUS})
endif()
set_tests_properties(fuzz_dc09 PROPERTIES LABELS unit TIMEOUT 120)
