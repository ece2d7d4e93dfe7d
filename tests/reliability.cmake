# The soak run and the fuzz target. Included from tests/CMakeLists.txt.

# Leaks that LeakSanitizer finds inside the system libraries the platform
# loads; our own code is never listed there.
set(HOLLOWDRAWN_LSAN_OPTIONS "suppressions=${CMAKE_CURRENT_SOURCE_DIR}/lsan.supp:print_suppressions=0")

# Hours of play: the real game logic with random key presses for both
# sides, invariants checked after every frame, and the rollback self-test of
# depth 8. A million frames (over four and a half hours of play) with the
# self-test on every frame; under the sanitizers, which run it many times
# slower, 300,000 frames with it on a quarter of them. Bounded by frames: the
# time limit is only a backstop against a hang.
add_executable(hollowdrawn_soak soak.cpp)
target_link_libraries(hollowdrawn_soak PRIVATE hollowdrawn_game)
target_compile_definitions(hollowdrawn_soak PRIVATE HOLLOWDRAWN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
if(HOLLOWDRAWN_SANITIZE)
  set(SOAK_FRAMES 300000)
  set(SOAK_SYNCTEST_SHARE 25)
else()
  set(SOAK_FRAMES 1000000)
  set(SOAK_SYNCTEST_SHARE 100)
endif()
add_test(NAME soak COMMAND hollowdrawn_soak --frames ${SOAK_FRAMES}
         --synctest 8 --synctest-share ${SOAK_SYNCTEST_SHARE})
set_tests_properties(soak PROPERTIES
  TIMEOUT 3600
  ENVIRONMENT "SDL_AUDIODRIVER=dummy"
  ENVIRONMENT_MODIFICATION "LSAN_OPTIONS=set:${HOLLOWDRAWN_LSAN_OPTIONS}")

# Coverage-guided fuzzing of the key-script and command-line parsers and of
# the online packet decoder; needs clang (CXX=clang++). Run by tools/test.sh
# for a bounded time.
if(HOLLOWDRAWN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "HOLLOWDRAWN_FUZZ needs clang++ (configure with CXX=clang++)")
  endif()
  add_executable(fuzz_key_script fuzz_key_script.cpp
    ${PROJECT_SOURCE_DIR}/shell/key_script.cpp ${PROJECT_SOURCE_DIR}/shell/options.cpp)
  target_include_directories(fuzz_key_script PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(fuzz_key_script PRIVATE
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(fuzz_key_script PRIVATE -fsanitize=fuzzer,address,undefined)

  # The decoder of every datagram an online match receives.
  add_executable(fuzz_packet fuzz_packet.cpp ${PROJECT_SOURCE_DIR}/online/protocol.cpp)
  target_include_directories(fuzz_packet PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(fuzz_packet PRIVATE
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(fuzz_packet PRIVATE -fsanitize=fuzzer,address,undefined)
endif()
