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

# Coverage-guided fuzzing of the key-script and command-line parsers, of
# the online packet decoder, of the replay file reader and of the lobby;
# needs clang (CXX=clang++). Run by tools/test.sh
# for a bounded time.
if(HOLLOWDRAWN_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "HOLLOWDRAWN_FUZZ needs clang++ (configure with CXX=clang++)")
  endif()
  # The sources under test are built with the fuzzer's instrumentation; the
  # rules beneath them come from their library.
  function(hollowdrawn_fuzz_target name)
    add_executable(${name} ${ARGN})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE hollowdrawn_rules)
    target_compile_options(${name} PRIVATE
      -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  endfunction()

  set(replay_file_sources ${PROJECT_SOURCE_DIR}/replay/replay_file.cpp ${PROJECT_SOURCE_DIR}/base/files.cpp
    ${PROJECT_SOURCE_DIR}/base/os_posix.cpp)
  # --join reads room codes with the lobby's own reader.
  hollowdrawn_fuzz_target(fuzz_key_script fuzz_key_script.cpp
    ${PROJECT_SOURCE_DIR}/shell/key_script.cpp ${PROJECT_SOURCE_DIR}/shell/options.cpp
    ${PROJECT_SOURCE_DIR}/base/numbers.cpp ${PROJECT_SOURCE_DIR}/base/host_port.cpp
    ${PROJECT_SOURCE_DIR}/online/lobby_protocol.cpp ${PROJECT_SOURCE_DIR}/online/match_address.cpp ${replay_file_sources})

  # The decoder of every datagram an online match receives, and of beacons.
  hollowdrawn_fuzz_target(fuzz_packet fuzz_packet.cpp ${PROJECT_SOURCE_DIR}/online/protocol.cpp
    ${PROJECT_SOURCE_DIR}/online/lan_beacon.cpp)

  # The reader of replay files, and the replay of what it accepts.
  hollowdrawn_fuzz_target(fuzz_replay fuzz_replay.cpp ${replay_file_sources}
    ${PROJECT_SOURCE_DIR}/replay/replay_player.cpp ${PROJECT_SOURCE_DIR}/trace/trace.cpp)

  # The lobby's decoders, its rooms (the games' and the browsers') and its relay,
  # fed a stranger's bytes.
  hollowdrawn_fuzz_target(fuzz_lobby fuzz_lobby.cpp ${PROJECT_SOURCE_DIR}/online/lobby_protocol.cpp
    ${PROJECT_SOURCE_DIR}/lobby/lobby.cpp ${PROJECT_SOURCE_DIR}/lobby/relay.cpp
    ${PROJECT_SOURCE_DIR}/lobby/rate_limit.cpp ${PROJECT_SOURCE_DIR}/lobby/random_source.cpp
    ${PROJECT_SOURCE_DIR}/lobby/refusal_log.cpp ${PROJECT_SOURCE_DIR}/lobby/web_message.cpp
    ${PROJECT_SOURCE_DIR}/lobby/web_rooms.cpp ${PROJECT_SOURCE_DIR}/lobby/web_watchers.cpp
    ${PROJECT_SOURCE_DIR}/lobby/ice_servers.cpp)
  # The TURN credentials' signature.
  pkg_check_modules(FUZZ_CRYPTO REQUIRED IMPORTED_TARGET libcrypto)
  target_link_libraries(fuzz_lobby PRIVATE PkgConfig::FUZZ_CRYPTO)
endif()
